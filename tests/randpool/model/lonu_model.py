"""Independent Python model of the one-way mixing of long numbers and of the
keyed Feistel lock, written from the byte rules alone, for cross-checks.

A number is modelled as (buf, length): buf is a bytearray as long as the
capacity, length the recorded significant length.  Functions return the new
(buf, length) or a result tuple as documented.  The one-way developments come
from the model of tests/oneway/model.
"""
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "oneway", "model"))
import oneway_model as om  # noqa: E402


def ror(x, k):
    k %= 8
    x &= 0xFF
    return ((x >> k) | (x << (8 - k))) & 0xFF if k else x


def sig_len(buf):
    n = len(buf)
    while n > 0 and buf[n - 1] == 0:
        n -= 1
    return n


def smear(buf, length, a, b, mode):
    p = buf
    C = len(p)
    if C >= 1:
        p[0] = (p[0] + a) & 0xFF
    for i in range(1, C - 1):
        p[i] = (p[i] + p[i - 1] + b) & 0xFF
    if mode == 2:
        if length >= 1:
            p[length - 1] = (p[length - 1] + a) & 0xFF
        for i in range(C - 3, -1, -1):
            p[i] = (p[i] + p[i + 1] + b) & 0xFF


def rotation(p, n, j, s, u):
    for k in range(2 * n):
        e = p[(j + k) % n]
        q = e % n
        f = p[q]
        if (f >> (k % 8)) & 1:
            p[q] = ror(f, s)
            u = (u + f) & 0xFFFFFFFF
        else:
            p[q] = ror(f, u)
            s = (s + f) & 0xFFFFFFFF
        j = q


def rotmix(p, length):
    if length < 2:
        return 0
    n = len(p) - 1
    if n == 0:
        return 1
    for i in range(n):
        a = p[i]
        t = (p[(i + 1) % n] * a) % n
        m = p[t] % n
        if m != i:
            a = (a + ror(p[m], i + m)) & 0xFF
        p[i] = (a + i + 63) & 0xFF
        if i % 2 == 0:
            p[m] = (~p[m]) & 0xFF
    j = 0
    m = 0
    for i in range(n):
        c = p[j]
        m = c % n
        v = c
        if m != j:
            v = (c + ror(p[m], j + m)) & 0xFF
        p[j] = (v + i + 63) & 0xFF
        if i % 2 == 1:
            p[m] = (~p[m]) & 0xFF
        j = (j + i + m) % n
    rotation(p, n, j, j, m + j)
    return 1


def modmix(p, length):
    if length < 2:
        return 0
    n = len(p) - 1
    if n == 0:
        return 1
    for i in range(n):
        a = p[i]
        t = ((p[a % n] % n) + i) % n
        if t & 4:
            a = (~a) & 0xFF
            p[i] = a
        x = (p[t] * a + i) % 257
        v = x + i
        if t & 1:
            v = ~v
        p[i] = v & 0xFF
        p[t] = ror(p[t], i)
    T = bytearray(p[:n])
    j = n // 2
    b = 0
    for i in range(n):
        b = ((p[p[(j + i) % n] % n] % n) + i) % n
        if b & 4:
            p[i] = (~p[i]) & 0xFF
        x = (p[b] * p[j] + i) % 257
        v = (i + x + x // 256) % 256
        if b & 1:
            v = (~v) & 0xFF
        T[j] = ror(v, j)
        j = b
    p[:n] = T
    rotation(p, n, b, b, 2 * b)
    return 1


def _repair(p, len0):
    ln = sig_len(p)
    if ln < len0:
        p[len0 - 1] = (len0 * ln) % 256
        ln = sig_len(p)
        if ln < len0:
            p[len0 - 1] = 42


def mix(buf, rounds):
    """(result, buf) of the keyless mix, warn off."""
    p = bytearray(buf)
    len0 = sig_len(p)
    if len0 < 2:
        return 0, p
    r = 1
    for _ in range(rounds):
        smear(p, len0, 127, 1, 2)
        r &= modmix(p, len0)
        r &= rotmix(p, len0)
    _repair(p, len0)
    return r, p


def copy_value_capacity(cap):
    return cap if cap > 8 else 8


def mix_oneway(buf, rounds):
    p = bytearray(buf)
    len0 = sig_len(p)
    if len0 <= 1:
        return 0, p
    Q = bytearray(copy_value_capacity(len(p)))
    Q[:len0] = p[:len0]
    r = 1
    for _ in range(rounds):
        smear(p, len0, 127, 1, 2)
        r &= modmix(p, len0)
        r &= rotmix(p, len0)
    for _ in range(rounds):
        smear(Q, len0, 63, 7, 2)
        r &= rotmix(Q, len0)
        r &= modmix(Q, len0)
    for i in range(len(p)):
        p[i] ^= Q[i]
    _repair(p, len0)
    return r, p


def _widen(buf, other, out_len, min_len, develop, rounds=0):
    C = len(buf)
    M = max(out_len, min_len)
    xl = sig_len(buf)
    ol = sig_len(other) if other is not None else 0
    n = max(M, C + ol) if other is not None else max(M, C)
    if n < 2:
        return None
    f = copy_value_capacity(C)
    W = bytearray(f)
    W[:xl] = buf[:xl]
    if other is not None:
        W = W + bytearray(other)
        ell = sig_len(W)
        W = W[:n] + bytearray(max(0, n - len(W)))
        if n < ell:
            ell = sig_len(W)
        for i in range(C + ol, n):
            a = buf[i % xl] if xl else 0
            b = other[i % ol] if ol else 0
            W[i] = a ^ b
    else:
        W = W[:n] + bytearray(max(0, n - len(W)))
        ell = xl
        for i in range(C, n):
            W[i] = buf[i % xl] if xl else 0
    if develop:
        if ell >= 2:
            d = om.develop_o(bytes(W[:ell]), ell, rounds, 2, 0)
            r = 1 if d is not None else 0
            if d is not None:
                W[:ell] = d
        else:
            r = 0
    else:
        return W, n
    return W, n, r


def hash_mix(buf, rounds, other, out_len, min_len):
    w = _widen(buf, other, out_len, min_len, False)
    if w is None:
        return 0, bytearray(buf)
    W, n = w
    r, W = mix_oneway(W, rounds)
    s = (n - out_len) // 2
    return r, W[s:s + out_len]


def hash_develop_o(buf, rounds, other, out_len, min_len):
    w = _widen(buf, other, out_len, min_len, True, rounds)
    if w is None:
        return 0, bytearray(buf)
    W, n, r = w
    s = (n - out_len) // 2
    return r, W[s:s + out_len]


# ---------------------------------------------------------------------------
# the keyed lock

def block_length(length):
    if length < 14:
        return 14
    return length + 1 if length % 2 else length


def round_key(name, key, L):
    k = len(key)
    if name in ("Zozud_o2", "Akwcc_i9"):
        return om.develop_o_malloc(k, key, 4, 3, L, 0)
    if name in ("Zozud_l", "Zozud_ls", "Zozud_l3", "Zozud_lc"):
        return om.develop_l_malloc(k, key, 3, L)
    return om.bytmixmalloc(k, key, 6, L)


def feistel(block, key, d, rounds, name):
    """block: exactly L bytes (L even); key: the key's significant bytes."""
    L = len(block)
    h = L // 2
    M = round_key(name, key, L)
    D = bytearray(block)
    for _ in range(abs(rounds)):
        if rounds > 0:
            F = om.roundfun(h, len(key), D[h:], key, d, L, M, name)
            D = D[h:] + bytes(a ^ b for a, b in zip(F, D[:h]))
        else:
            F = om.roundfun(h, len(key), D[:h], key, d, L, M, name)
            D = bytes(a ^ b for a, b in zip(F, D[h:])) + D[:h]
    return bytes(D)
