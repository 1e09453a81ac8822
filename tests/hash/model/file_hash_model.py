"""Independent model of the file hashes built on the one-way functions.

Written from the documented definitions, on top of the independent model of
the one-way functions (tests/oneway/model/oneway_model.py); standard library
only.  Every function returns the hash block as ``bytes`` (the first byte is
the least significant byte of the long number the program makes of it).
Keep blocks small: the one-way model is slow.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "oneway", "model"))
import oneway_model as m  # noqa: E402

BLOCK_NAMES = ["Zozud_x2", "Zrvbe_y1", "Zozud_o2", "Akwcc_i9", "Zozud_l", "Zozud_lx", "Zozud_lx3",
               "Zozud_lc", "Zozud_ld", "Zozud_lb", "Zozud_c", "Zozud_d", "Zozud_b"]


def _ok(b):
    if b is None:
        raise RuntimeError("one-way step failed")
    return bytes(b)


def pad(data, n):
    """The first block: its bytes, then b[c] = b[c mod g] ^ (c mod 256)."""
    g = len(data)
    b = bytearray(data) + bytearray(n - g)
    for c in range(g, n):
        b[c] = b[c % g] ^ (c & 0xFF)
    return bytes(b)


def mirror(a, x, n):
    return bytes(a[i] ^ x[n - 1 - i] for i in range(n))


def _first(num, A, n, one, pw):
    if num <= 6:
        for _ in range(3):
            if num == 2:
                A = _ok(m.develop_x(A, n, 2, 2))
            elif num == 3:
                A = _ok(m.develop_x(A, n, 2, 5))
            elif num == 4:
                A = _ok(m.develop_o(A, n, 2, 2, 0))
            elif num == 5:
                A = _ok(m.develop_o(A, n, 2, 5, 2))
            else:
                A = _ok(m.develop_l(A, n, 2))
        return A, None
    S = A
    for _ in range(3):
        if num == 7:
            A = _ok(m.co_develop_l(A, n, pw, 4, 2))
        elif num == 8:
            A = _ok(m.co_develop_ls(A, n, pw, 4, 3, 3, 1))
        elif num in (9, 12):
            A = _ok(m.co_develop_ln2(A, n, pw, 4, 3, 3, 1) if one else m.co_develop_ls(A, n, pw, 4, 3, 3, 1))
        elif num in (10, 13):
            A = _ok(m.co_develop_ln2(A, n, pw, 4, 3, 4, 1))
        else:
            A = _ok(m.co_develop_ln2(A, n, pw, 4, 3, 2, 1))
        A = mirror(A, S, n)
        if num in (11, 14):
            A = _ok(m.develop_ln2(A, n, 1, 2, 1, 1))
        else:
            A = _ok(m.develop_l(A, n, 1 if one else 2))
    return A, S


def _chain(num, A, S, n, r):
    if 2 <= num <= 5:
        A = _ok(m.k_develop_f4(n, A, n, S, n, S, r, num))
        return A, A
    if num == 6:
        A = _ok(m.k_develop_f4(n, A, n, S, 0, S, r, 6))
        return A, A
    if num <= 11:
        A = _ok(m.k_develop_f4(n, A, 0, None, n, S, r, num))
        A = mirror(A, S, n)
        if num == 7:
            A = _ok(m.develop_l(A, n, 1))
        elif num == 11:
            A = _ok(m.develop_ln2(A, n, 2, 1, 1, 1))
        else:
            A = _ok(m.develop_l(A, n, 2))
        return A, A
    C = A
    A = _ok(m.develop_ln2(A, n, r, num - 9 if num < 14 else 2, 1, 1))
    A = mirror(A, C, n)
    S = _ok(m.k_develop_f4(n, S, 0, None, n, A, r, num))
    return A, S


def developed_key(value, capacity):
    """K: the key copied into a fresh 8-byte number (capacity max(C, 8)) and
    its significant bytes developed with develop_ln2(2, 3, 4, 1)."""
    sig = bytes(value).rstrip(b"\0")
    cap = max(capacity, 8)
    dev = m.develop_ln2(sig, len(sig), 2, 3, 4, 1) if len(sig) >= 2 else None
    if dev is None:
        dev = sig
    return bytes(dev) + bytes(cap - len(sig))


def block_hash(data, n, name, key=None, key_capacity=None):
    """The block hash of `data` (the bytes behind the skip count).  With a
    key (its value bytes, least significant first, and its capacity) the
    keyed form."""
    num = BLOCK_NAMES.index(name) + 2 if name in BLOCK_NAMES else 9
    D = len(data)
    B = max(1, -(-D // n))
    P = B * n - D
    pw = P.to_bytes(4, "little")
    one = B == 1
    first = D if one else n - P
    A = pad(data[:first], n)
    keyed = key is not None
    if keyed:
        whole = bytes(key) + bytes(key_capacity - len(key))
        A = _ok(m.co_develop_ln2(A, n, whole, len(whole), 2, 3, 1))
    A, S = _first(num, A, n, one, pw)
    if not one:
        S = A
        pos = first
        for k in range(2, B + 1):
            A, S = _chain(num, data[pos:pos + n], S, n, 3 if k == B else 2)
            pos += n
    if keyed and num < 12:
        K = developed_key(key, key_capacity)
        A = _ok(m.co_develop_ln2(A, n, K, len(K), 2, 3, 1))
    return S if num >= 12 and (keyed or not one) else A


def _single(kind, W, n):
    if kind == "Mjifs_0_5":
        return _ok(m.bytmix(n, W))
    if kind == "Zozud_3":
        return _ok(m.develop_b(W, n, 2))
    if kind == "Zozud_4":
        return _ok(m.develop_e(W, n, 2))
    return _ok(m.develop_x_f5(W, n, 2, 5))


def _keyed(kind, W, M, n, r):
    if kind == "Mjifs_0_5":
        for _ in range(r):
            W = _ok(m.kbytmixx_xor(n, W, n, M))
        return W
    if kind == "Zozud_3":
        return _ok(m.k_develop_b(W, n, M, n, r))
    return _ok(m.k_develop_f4(n, W, n, M, n, M, r, 0 if kind == "Zozud_4" else 1))


def zozud_hash(kind, data, n):
    """Mjifs_0_5, Zozud_3, Zozud_4 or Zozud_5 of `data` with block length n."""
    L = len(data)
    B = -(-L // n)
    if B == 1:
        W = pad(data, n)
        for _ in range(3):
            W = _single(kind, W, n)
        return W
    F = L - (B - 1) * n
    W = _single(kind, pad(data[:F], n), n)
    if kind == "Mjifs_0_5":
        W = _single(kind, W, n)
    M = W
    pos = F
    for k in range(2, B + 1):
        W = _keyed(kind, data[pos:pos + n], M, n, 3 if k == B else 2)
        M = W
        pos += n
    return W
