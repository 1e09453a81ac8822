"""Independent pure-Python model of the one-way byte functions.

Written to cross-check the C++ in src/oneway byte for byte.  Standard library
only; nothing here is fast, so keep blocks small (a few hundred bytes).

Calling conventions
-------------------
* Every function is named after the C++ routine it models and takes the same
  arguments in the same order, except:
    - output buffers (``dst``, ``out``) are not arguments: the result is
      returned instead;
    - scratch memory and thread arguments (``memblo``, ``use_MC``) are left
      out: they never change the bytes.
* Byte blocks may be ``bytes``, ``bytearray`` or any sequence of ints 0..255.
  Only the first ``n``/``len`` bytes of a block argument are read.
* Return value: the resulting ``bytes`` (the developed block for in-place
  routines, ``dst``/``out`` for mixers, the new block for allocating forms),
  or ``None`` where the routine reports failure (a refused length, a path
  count out of range, an unknown algorithm, ...).  A routine that "fails"
  after partly writing its output also returns ``None``; the caller must not
  use the output then.
* Integer parameters follow C semantics: round counts and lengths are signed
  32-bit, ``a`` addends and algorithm numbers unsigned 32-bit (pass any
  Python int; it is reduced like the C++ would), ``start``/``step``/``q`` are
  used modulo 256 where the routine says so.
* Inputs that are faults of the C++ interface are modelled as failures
  (``None``): ``wordmix``/``flight_kernel`` whose padded length is below 8,
  ``dofeistel`` with an odd block length, ``develop_ln2`` with 0 lanes.
* ``dofeistel(len, datalen, in, data, rounds, devrounds, keylen, key,
  algorithm)``: ``algorithm`` may be a number or a name.  When the low 8 bits
  of ``rounds`` are 0 the C++ copies ``in`` to ``out`` (a deliberate mend: a
  network of no rounds would otherwise hand back whatever ``out`` held), so
  the model returns the first ``len`` bytes of ``in``.
* ``roundfun``, ``dofeistel`` and ``algo_number`` accept names (``str``).

Example, as a program text handed to python3 by a C++ test::

    import sys; sys.path.insert(0, "<tests dir>/oneway/model")
    import oneway_model as m
    out = m.k_develop_f4(16, bytes(range(16)), 3, b"key", 5, b"data!", 2, 9)
    print(out.hex() if out is not None else "fail")
"""

import struct

M32 = 0xFFFFFFFF

__all__ = [
    "algo_number",
    "chain", "bytchain", "bytrot", "bytadd", "bytmult", "bytadd_hop",
    "bytadd_sum", "bytmult_carry", "bytperm", "bytmult_f",
    "bytmix_add", "bytmix_mul", "bytmix", "bytmix_rounds", "bytmix_single",
    "kbytmixx", "kbytmixx_xor", "kbytmixx_xor_rounds", "bytmixmalloc",
    "bytmixmalloc1",
    "wordmix", "flight_kernel_rounds",
    "develop_a", "develop_b", "develop_c", "develop_d", "develop_e",
    "develop_e2", "develop_x", "k_develop_a", "k_develop_b", "k_develop_c",
    "k_develop_d", "kdevelop_b_f3", "develop_b_malloc", "develop_x_malloc",
    "flight_kernel", "longblock_kernel", "dev_flight", "dev_flight_fixed",
    "dev_flightx", "dev_flight_1k", "dev_longblock",
    "develop_l", "develop_ls", "develop_ln", "co_develop_l", "co_develop_ls",
    "develop_l_malloc",
    "develop_o", "develop_x_f5", "develop_o_malloc",
    "develop_ln2", "develop_ln2_mt", "co_develop_ln2",
    "k_develop_f4", "roundfun", "dofeistel",
]


# ---------------------------------------------------------------------------
# small helpers

def _ror8(x, s):
    s &= 7
    x &= 0xFF
    return ((x >> s) | (x << (8 - s))) & 0xFF


def _ror32(x, s):
    s &= 31
    x &= M32
    return ((x >> s) | (x << (32 - s))) & M32


def _s32(v):
    """Value as a C signed 32-bit int."""
    v &= M32
    return v - (1 << 32) if v & 0x80000000 else v


def _s8(v):
    v &= 0xFF
    return v - 256 if v & 0x80 else v


def _block(src, n):
    b = bytearray(src[:n])
    if len(b) < n:
        raise ValueError("block shorter than its length argument")
    return b


def _xor(a, b):
    return bytes(x ^ y for x, y in zip(a, b))


def _is_pow2(n):
    return n >= 2 and (n & (n - 1)) == 0


def _f32(x):
    """Round a Python float to single precision (a C float argument)."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def _clamp_factor(f):
    return 3.0 if (f < 0.0 or f > 10.0) else float(f)


def _steps(n, factor):
    """n x factor truncated toward zero, as an unsigned 32-bit count."""
    return int(n * factor) & M32


# ---------------------------------------------------------------------------
# algorithm names

_ALGO_TABLE = [
    ("Mjifs_0_5", 18), ("Zozud_3", 19), ("Zozud_4", 0), ("Zozud_5", 1),
    ("Zozud_x2", 2), ("Zrvbe_y1", 3), ("Zozud_o2", 4), ("Akwcc_i9", 5),
    ("Zozud_l", 6), ("Zozud_ls", 7), ("Zozud_l3", 8), ("Zozud_lc", 9),
    ("Zozud_ld", 10), ("Zozud_lb", 11), ("flight", 15), ("flightx", 16),
    ("threefish", 17), ("chimera", 20),
]


def algo_number(name):
    for text, number in _ALGO_TABLE:
        if name == text:
            return number
    return 1001


# ---------------------------------------------------------------------------
# chained byte mixers

def bytchain(n, buf, step):
    """Forward then backward additive chain; returns the chained block."""
    b = bytearray(buf[:n]) if n > 0 else bytearray()
    if n < 2:
        return bytes(b)
    d = step & 0xFF
    for i in range(1, n):
        b[i] = (b[i - 1] + d + b[i]) & 0xFF
    for i in range(n - 2, -1, -1):
        b[i] = (b[i + 1] + d + b[i]) & 0xFF
    return bytes(b)


def chain(buf, start, step):
    """Chaining with a start and a step: buf[0] += start, then bytchain.
    A block of fewer than 2 bytes is returned unchanged."""
    b = bytearray(buf)
    if len(b) < 2:
        return bytes(b)
    b[0] = (b[0] + start) & 0xFF
    return bytchain(len(b), b, step)


def _bytrot_inplace(b, n, rounds):
    if rounds <= 0:
        return
    total = (rounds * n) & M32
    c = b[0]
    h = b[1]
    p = 1
    for i in range(total):
        v = b[((i + p) & M32) % n]
        if v >= 128:
            v += 0xFFFFFF00          # signed byte widened, read unsigned
        p = v % n
        d = b[p]
        if (d >> (i & 7)) & 1:
            b[p] = _ror8(d, c)
            h = (h + d) & 0xFF
        else:
            b[p] = _ror8(d, h)
            c = (c + d) & 0xFF


def bytrot(n, buf, rounds):
    if n < 2:
        return None
    b = _block(buf, n)
    _bytrot_inplace(b, n, rounds)
    return bytes(b)


def _pass_factor(b):
    f = b & 0xFF
    return f if f <= 10 else 3


def _bytadd_passes(b, n, a, steps, s):
    """One round of bytadd on b in place; returns the carried sum s."""
    a &= M32
    al = a & 0xFF
    # forward
    for j in range(n):
        x = b[j]
        p = (((a + b[x % n]) & M32) * b[(j + 1) % n] & M32) % n
        if p != j:
            x = (x + _ror8(b[p], j + p)) & 0xFF
        b[j] = (j + x + al) & 0xFF
        if not (j & 2):
            b[p] ^= 0xFF
    # backward
    for c in range(n - 1, 0, -1):
        x = b[c]
        p = (((a + b[x % n]) & M32) * b[(c + 1) % n] & M32) % n
        if p != c:
            x = (x + _ror8(b[p], c + p)) & 0xFF
        b[c] = (al + c + x) & 0xFF
        if not (c & 2):
            b[p] ^= 0xFF
    # walk
    d = n // 2
    for k in range(steps):
        e = b[k % n]
        x = b[d]
        p = ((s + (x % n)) & M32) % n
        if p != d:
            x = (x + _ror8(b[p], d + p)) & 0xFF
        b[d] = (al + k + x) & 0xFF
        if k & 2:
            b[p] ^= 0xFF
        s = (s + a + e) & M32
        d = ((a + k + d + p) & M32) % n
    return s


def bytadd(n, src, rounds, a, b):
    if n < 2:
        return None
    w = _block(src, n)
    if rounds <= 0:
        return bytes(w)
    steps = (n * _pass_factor(b)) & M32
    s = 0
    for _ in range(rounds):
        s = _bytadd_passes(w, n, a, steps, s)
    return bytes(w)


def _bytmult_step(b, n, j, a, d):
    """Shared step of the forward and backward passes of bytmult."""
    e = b[j]
    d = (d + b[e % n]) & M32
    if d & 4:
        e ^= 0xFF
        b[j] = e
    g = (j + a + d) & M32
    q = g % n
    v = ((e * b[q] + j + (g % 257)) ^ e) & 0xFF
    if q & 1:
        v ^= 0xFF
    b[j] = v
    b[q] = _ror8(b[q], j)
    return d


def _bytmult_walk(b, n, a, steps, d):
    t = bytearray(b)
    p = n // 2
    for k in range(steps):
        d = (d + b[b[(k + p) % n] % n]) & M32
        if d & 2:
            b[k % n] ^= 0xFF
        g = (a + k + d) & M32
        v = (b[g % n] * b[p] + k + (g % 257)) & 0xFF
        if k & 1:
            v ^= 0xFF
        t[p] = _ror8(v ^ t[p], p)
        p = g % n
    b[:] = t
    return d


def bytmult(n, src, rounds, a, b):
    if n < 2:
        return None
    w = _block(src, n)
    if rounds <= 0:
        return bytes(w)
    a &= M32
    steps = (n * _pass_factor(b)) & M32
    d = n // 2
    for _ in range(rounds):
        for j in range(n):
            d = _bytmult_step(w, n, j, a, d)
        for m in range(n - 1, 0, -1):
            d = _bytmult_step(w, n, m, a, d)
        d = _bytmult_walk(w, n, a, steps, d)
    return bytes(w)


def bytmult_f(n, src, rounds, a, factor):
    if n < 2:
        return None
    w = _block(src, n)
    if rounds <= 0:
        return bytes(w)
    a &= M32
    steps = _steps(n, _clamp_factor(factor))
    d = n // 2
    for _ in range(rounds):
        for m in range(n - 1, 0, -1):
            d = _bytmult_step(w, n, m, a, d)
        for j in range(n):
            d = _bytmult_step(w, n, j, a, d)
        d = _bytmult_walk(w, n, a, steps, d)
    return bytes(w)


def _hop_forward(b, n):
    for j in range(n):
        x = b[j]
        p = b[(b[(j + 1) % n] * x) % n] % n
        if p != j:
            x = (x + _ror8(b[p], j + p)) & 0xFF
        b[j] = (j + x + 63) & 0xFF
        if not (j & 1):
            b[p] ^= 0xFF


def _hop_pass(b, n):
    """Hop pass; returns (i, p): the position the next step would visit and
    the last step's target."""
    i = 0
    p = 0
    for k in range(n):
        x = b[i]
        p = x % n
        if p != i:
            x = (x + _ror8(b[p], i + p)) & 0xFF
        b[i] = (x + k + 63) & 0xFF
        if k & 1:
            b[p] ^= 0xFF
        i = (i + p + k) % n
    return i, p


def bytadd_hop(n, src, rounds):
    if n < 2:
        return None
    w = _block(src, n)
    for _ in range(max(rounds, 0)):
        _hop_forward(w, n)
        _hop_pass(w, n)
    return bytes(w)


def bytadd_sum(n, src, rounds):
    if n < 2:
        return None
    b = _block(src, n)
    s = 0
    for _ in range(max(rounds, 0)):
        for j in range(n):
            x = b[j]
            p = (b[(j + 1) % n] * b[x % n]) % n
            if p != j:
                x = (x + _ror8(b[p], j + p)) & 0xFF
            b[j] = (j + x + 63) & 0xFF
            if not (j & 2):
                b[p] ^= 0xFF
        i = n // 2
        for k in range(n):
            e = b[k]
            x = b[i]
            p = ((s + (x % n)) & M32) % n
            if p != i:
                x = (x + _ror8(b[p], i + p)) & 0xFF
            b[i] = (k + x + 63) & 0xFF
            if k & 2:
                b[p] ^= 0xFF
            s = (s + e) & M32
            i = (i + k + p) % n
    return bytes(b)


def bytmult_carry(n, src, rounds):
    if n < 2:
        return None
    b = _block(src, n)
    t = n // 2
    for _ in range(max(rounds, 0)):
        for j in range(n):
            c = b[j]
            t = (t + b[c % n]) & M32
            if t & 4:
                c ^= 0xFF
                b[j] = c
            q = ((j + t) & M32) % n
            P = c * b[q]
            v = (P + j + ((j + P) >> 8)) & 0xFF
            if q & 1:
                v ^= 0xFF
            b[j] = v
            b[q] = _ror8(b[q], j)
        T = bytearray(b)
        p = n // 2
        for k in range(n):
            t = (t + b[b[(k + p) % n] % n]) & M32
            if t & 2:
                b[k % n] ^= 0xFF
            g = (k + t) & M32
            D = k + b[g % n] * b[p]
            v = (D + (D >> 8)) & 0xFF
            if k & 1:
                v ^= 0xFF
            T[p] = _ror8(v, p)
            p = g % n
        b[:] = T
    return bytes(b)


def _bytperm_round(b, n):
    """One round of bytperm in place; returns the target q of the walk's
    last step."""
    for j in range(n):
        x = b[j]
        q = (j + (b[x % n] % n)) % n
        if q & 4:
            x ^= 0xFF
            b[j] = x
        v = (j + ((j + b[q] * x) % 257)) & 0xFF
        if q & 1:
            v ^= 0xFF
        b[j] = v
        b[q] = _ror8(b[q], j)
    T = bytearray(b)
    p = n // 2
    q = p
    for k in range(n):
        q = (k + (b[b[(k + p) % n] % n] % n)) % n
        if q & 4:
            b[k % n] ^= 0xFF
        r = (k + b[q] * b[p]) % 257
        v = (k + r + (r >> 8)) & 0xFF
        if q & 1:
            v ^= 0xFF
        T[p] = _ror8(v, p)
        p = q
    b[:] = T
    return q


def bytperm(n, src, rounds):
    if n < 2:
        return None
    b = _block(src, n)
    for _ in range(max(rounds, 0)):
        _bytperm_round(b, n)
    return bytes(b)


# ---------------------------------------------------------------------------
# bytmix family

def _rotation_walk(b, n, x, c1, c2):
    c1 &= 0xFF
    c2 &= 0xFF
    for t in range(2 * n):
        y = b[(x + t) % n] % n
        d = b[y]
        if (d >> (t & 7)) & 1:
            b[y] = _ror8(d, c1)
            c2 = (c2 + d) & 0xFF
        else:
            b[y] = _ror8(d, c2)
            c1 = (c1 + d) & 0xFF
        x = y


def bytmix_add(n, src):
    if n < 2:
        return None
    b = _block(src, n)
    _hop_forward(b, n)
    i, p = _hop_pass(b, n)
    _rotation_walk(b, n, i, i, p + i)
    return bytes(b)


def bytmix_mul(n, src):
    if n < 2:
        return None
    b = _block(src, n)
    q = _bytperm_round(b, n)
    _rotation_walk(b, n, q, q, 2 * q)
    return bytes(b)


def _bytmix_a(b, n):
    b = bytearray(b)
    b[0] = (b[0] + 127) & 0xFF
    b = bytchain(n, b, 1)
    return bytmix_add(n, bytmix_mul(n, b))


def _bytmix_b(b, n):
    b = bytearray(b)
    b[0] = (b[0] + 63) & 0xFF
    b = bytchain(n, b, 7)
    return bytmix_mul(n, bytmix_add(n, b))


def bytmix(n, src):
    if n < 2:
        return None
    s = _block(src, n)
    return _xor(_bytmix_a(s, n), _bytmix_b(s, n))


def bytmix_rounds(n, src, rounds):
    if rounds <= 0:
        return bytes(max(n, 0))
    if n < 2:
        return None
    s = _block(src, n)
    A = s
    for _ in range(rounds):
        A = _bytmix_a(A, n)
    B = s
    for _ in range(rounds):
        B = _bytmix_b(B, n)
    return _xor(A, B)


def bytmix_single(n, src, rounds):
    s = bytes(_block(src, n)) if n > 0 else b""
    if rounds <= 0:
        return s
    if n < 2:
        return None
    for _ in range(rounds):
        s = _bytmix_a(s, n)
    return s


def _keyed_add(buf, length, keylen, key):
    w = bytearray(buf[:length])
    if keylen < 0:
        raise ValueError("negative key length is not modelled")
    if keylen != 0 and key is not None:
        for i in range(length):
            w[i] = (w[i] + key[i % keylen]) & 0xFF
    return w


def kbytmixx(len, buf, datalen, data, rounds, minlen, keylen, key):
    g = (len + datalen) & M32
    size = max(g, minlen & M32)
    w = _keyed_add(buf, len, keylen, key)
    w += bytes(data[:datalen])
    for i in range(g, size):
        w.append(i & 0xFF)
    t = bytmix_rounds(size, w, rounds)
    if t is None:
        return None
    h = datalen // 2
    return bytes(t[h:h + len])


def _key_block(keylen, key, n):
    """Key extended or reduced to n bytes (the keyed developments' rule)."""
    if keylen < n:
        if keylen <= 0:
            raise ValueError("empty key is not modelled")
        k = bytearray(key[:keylen])
        for i in range(keylen, n):
            k.append(k[i % keylen] ^ (i & 0xFF))
        return bytes(k)
    return bytmixmalloc1(keylen, key, n)


def kbytmixx_xor(n, data, keylen, key):
    k = _key_block(keylen, key, n)
    if k is None:
        return None
    return bytmix(n, _xor(k, data[:n]))


def kbytmixx_xor_rounds(n, data, keylen, key, rounds):
    k = _key_block(keylen, key, n)
    if k is None:
        return None
    return bytmix_rounds(n, _xor(k, data[:n]), rounds)


def _frame_block(len, src, n):
    size = max(len, n)
    w = bytearray(src[:len])
    for i in range(len, size):
        w.append(src[i % len])
    return size, w


def bytmixmalloc(len, src, rounds, n):
    size, w = _frame_block(len, src, n)
    t = bytmix_rounds(size, w, rounds)
    return None if t is None else bytes(t[:n])


def bytmixmalloc1(len, src, n):
    size, w = _frame_block(len, src, n)
    t = bytmix(size, w)
    return None if t is None else bytes(t[:n])


# ---------------------------------------------------------------------------
# word mixer and flight kernel

class _Words:
    """A byte block read and written as overlapping little-endian words."""

    def __init__(self, b):
        self.b = b

    def W(self, o):
        b = self.b
        return b[o] | (b[o + 1] << 8) | (b[o + 2] << 16) | (b[o + 3] << 24)

    def H(self, o):
        return self.b[o] | (self.b[o + 1] << 8)

    def set(self, o, v):
        b = self.b
        b[o] = v & 0xFF
        b[o + 1] = (v >> 8) & 0xFF
        b[o + 2] = (v >> 16) & 0xFF
        b[o + 3] = (v >> 24) & 0xFF

    def notw(self, o):
        b = self.b
        for k in range(4):
            b[o + k] ^= 0xFF


def _padded(src, length):
    n = (length + 3) & ~3
    b = bytearray(src[:length])
    b += bytes(n - length)
    return n, b


def wordmix(len, src, rounds, a, factor):
    n, blk = _padded(src, len)
    if n < 8:
        return None
    a &= M32
    M = n - 4
    X = _Words(blk)
    W, W16, B = X.W, X.H, blk
    f = _clamp_factor(factor)
    c = _steps(len, f) // 2
    s = 0
    X.set(M, W(M) ^ W(0))
    for _ in range(max(rounds, 0)):
        # backward word pass
        o = len - 4
        while o > 3:
            c0 = W(o)
            d = ((a + W(W16(o) % M)) & M32) * B[((o % 65536) + 1) % M] & M32
            t = (d % 65536) % M
            if t != o:
                c0 = (c0 + _ror32(W(t), d + o)) & M32
            X.set(o, a + o + d + c0)
            if not (o & 2):
                X.notw(t)
            o -= 4
        # first word
        u = W16(0)
        e = ((a + W(u % M)) & M32) * (u >> 8) & M32
        w = W(0)
        te = (e % 65536) % M
        if te != 0:
            w = (w + _ror32(W(te), e)) & M32
        X.set(0, w + a + e)
        # forward word pass
        o = 0
        while True:
            h = ((a + W(W16(o) % M)) & M32) * B[((o % 65536) + 1) % M] & M32
            t = (h % 65536) % M
            v = (W(o) + o + a + h) & M32
            if t != o % 65536:
                v = (v + _ror32(W(t), o + t)) & M32
            X.set(o, v)
            X.notw(t)
            if o + 4 >= len - 3:
                break
            o += 4
        # last word
        L4 = len - 4
        g = ((a + W(W16(L4) % M)) & M32) * B[((L4 % 65536) + 1) % M] & M32
        t = (g % 65536) % M
        v = W(L4)
        if t != L4 % 65536:
            v = (v + _ror32(W(t), L4 + g)) & M32
        X.set(L4, g + len + a + v - 4)
        if not (len & 2):
            X.notw(t)
        if c == 0:
            continue
        # word walk
        h = (n // 2) - 2
        for j in range(c):
            l = W(j % M)
            m = W(h)
            o = (s + W(W16(h) % M)) & M32
            t = (o % 65536) % M
            if t != h:
                m = (m + _ror32(W(t), o + j)) & M32
            X.set(h, a + j + o + m)
            if j % 4:
                X.notw(t)
            h = (t + h + (j % 65536) + (a % 65536)) % M
            s = (s + a + l) & M32
        # byte walk
        l = a
        for j in range(c):
            e = B[j % len]
            x = B[h]
            p = (((s + (x % len)) & M32) % 65536) % len
            if p != h:
                x = (x + _ror8(B[p], h + p)) & 0xFF
            B[h] = (l + x) & 0xFF
            if j & 2:
                B[p] ^= 0xFF
            s = (s + a + e) & M32
            h = ((p + h + l) & M32) % len
            l = (l + 1) & M32
    return bytes(blk[:len])


def _flight_rounds(L, src, rounds, a, factor):
    """Flight kernel steps, `rounds` times, the walk sum carried across
    rounds.  Works for any L whose padded length n is at least 8."""
    n, blk = _padded(src, L)
    if n < 8:
        return None
    a &= M32
    m = n - 4
    X = _Words(blk)
    W, H, B = X.W, X.H, blk
    f = _clamp_factor(factor)
    count = _steps(L, f) // 2
    s = 0

    def back_step(x, low16_compare):
        p = B[((x % 65536) + 1) % m] * ((a + W(H(x) % m)) & M32) & M32
        j = (p % 65536) % m
        v = (W(x) + x + a + p) & M32
        differs = (j != x % 65536) if low16_compare else (j != x)
        if differs:
            v = (v + _ror32(W(j), p + x)) & M32
        X.set(x, v)
        if not (x & 2):
            X.notw(j)

    for _ in range(max(rounds, 0)):
        # forward pass
        x = 0
        while True:
            p = B[((x % 65536) + 1) % m] * ((a + W(H(x) % m)) & M32) & M32
            j = (p % 65536) % m
            v = (W(x) + x + a + p) & M32
            if j != x % 65536:
                v = (v + _ror32(W(j), x + j)) & M32
            X.set(x, v)
            X.notw(j)
            x += 4
            if not (x < L - 3):
                break
        # backward pass: L-4 twice, then L-8, ... while x > 3
        x = L - 4
        if x > 3:
            back_step(x, True)
            while x > 3:
                back_step(x, False)
                x -= 4
        # word 0
        p = B[1] * ((a + W(H(0) % m)) & M32) & M32
        j = (p % 65536) % m
        v = (W(0) + a + p) & M32
        if j != 0:
            v = (v + _ror32(W(j), p)) & M32
        X.set(0, v)
        if count == 0:
            continue
        # word walk
        x = n // 2 - 2
        for k in range(count):
            o = W(k % m)
            lx = x % 65536
            v = (s + W(H(lx) % m)) & M32
            s = (s + a + o) & M32
            j = (v % 65536) % m
            nv = (W(lx) + k + a + v) & M32
            if j != lx:
                nv = (nv + _ror32(W(j), v + k)) & M32
            X.set(lx, nv)
            if k % 4:
                X.notw(j)
            x = (lx + j + (k % 65536) + (a % 65536)) % m
        # byte walk: offset d from the word walk, sum continues s
        d = x
        e = a
        for i in range(count):
            ld = d % 65536
            v = B[ld]
            pos = (((s + (v % L)) & M32) % 65536) % L
            s = (s + a + B[i % L]) & M32
            nv = (v + e) & 0xFF
            if pos % 65536 != ld:
                nv = (nv + _ror8(B[pos], d + pos)) & 0xFF
            B[ld] = nv
            if i & 2:
                B[pos] ^= 0xFF
            d = ((ld + pos + e) & M32) % L
            e = (e + 1) & M32
    return bytes(blk[:L])


def flight_kernel(len, src, a, factor):
    return _flight_rounds(len, src, 1, a, factor)


def flight_kernel_rounds(len, src, rounds, a, factor):
    if len < 4:
        return None
    if rounds <= 0:
        return bytes(_block(src, len))
    return _flight_rounds(len, src, rounds, a, factor)


def longblock_kernel(len, src, a):
    L = len
    if L < 2:
        return None
    a &= M32
    b = _block(src, L)

    def step(i, o1, o2, o3):
        v = b[i]
        q = (b[(i + o3) % L] * ((b[(i + o2) % L] * (
            (b[(i + o1) % L] * ((a + b[v % L]) & M32) + 1) & M32) + 1) & M32)
            + 1) & M32
        j = q % L
        nv = (i + a + v) & 0xFF
        if j != i:
            nv = (nv + _ror8(b[j], i + j)) & 0xFF
        b[i] = nv
        if not (i & 2):
            b[j] ^= 0xFF

    for i in range(L):
        step(i, 1, 3, 7)
    for i in range(L - 1, 0, -1):
        step(i, 1, 2, 6)
    count = _steps(L, 1.5)
    d = L // 2
    c = 0
    for i in range(count):
        f = b[d]
        pos = ((b[(d + 7) % L] * ((b[(d + 5) % L] * (
            (b[(d + 2) % L] * ((f + c) & M32) + 1) & M32) + 1) & M32) + 1)
            & M32) % L
        c = (c + a + b[i % L]) & M32
        nv = (f + a + i) & 0xFF
        if pos != d:
            nv = (nv + _ror8(b[pos], d + pos)) & 0xFF
        b[d] = nv
        if i & 2:
            b[pos] ^= 0xFF
        d = ((d + i + a + pos) & M32) % L
    return bytes(b)


def _flight_wrapper(buf, len, kernel):
    if len <= 0:
        return None
    n, work = _padded(buf, len)
    out = kernel(n, work)
    if out is None:
        return None
    return _xor(buf[:len], out[:len])


def dev_flight_fixed(buf, len, a):
    a &= 0xFF
    return _flight_wrapper(buf, len,
                           lambda n, w: flight_kernel(n, w, a, 1.5))


def dev_flightx(buf, len, a, factor):
    a &= 0xFF
    f = _f32(factor)

    def kernel(n, w):
        t = flight_kernel(n, w, a, f)
        return None if t is None else wordmix(n, t, 1, a, f)
    return _flight_wrapper(buf, len, kernel)


def dev_flight_1k(block):
    blk = _block(block, 1024)
    return _xor(blk, flight_kernel(1024, blk, 1, 1.5))


def dev_longblock(buf, len, a):
    L = len
    if L < 2:
        return None
    a &= 0xFF
    B = longblock_kernel(L, buf, a)
    A = longblock_kernel(L, buf, a + 1)
    return _xor(A, B)


def dev_flight(buf, len, a):
    L = len
    if L <= 1:
        return None
    a &= 0xFF
    A = _block(buf, L)
    b = bytearray(A)

    def step(i):
        v = b[i]
        q = b[(i + 1) % L] * (a + b[v % L])
        j = q % L
        nv = (i + a + v) & 0xFF
        if j != i:
            nv = (nv + _ror8(b[j], i + j)) & 0xFF
        b[i] = nv
        if not (i & 2):
            b[j] ^= 0xFF

    for i in range(L):
        step(i)
    for i in range(L - 1, 0, -1):
        step(i)
    d = L // 2
    g = 0
    for k in range(_steps(L, 1.5)):
        v = b[d]
        pos = ((g + (v % L)) & M32) % L
        g = (g + a + b[k % L]) & M32
        nv = (k + a + v) & 0xFF
        if pos != d:
            nv = (nv + _ror8(b[pos], d + pos)) & 0xFF
        b[d] = nv
        if k & 2:
            b[pos] ^= 0xFF
        d = ((d + k + a + pos) & M32) % L
    A2 = bytmult_f(L, A, 1, a + 1, 1.5)
    if A2 is None:
        return None
    return _xor(A2, b)


# ---------------------------------------------------------------------------
# block developments a to e and x

def _two_copy(buf, len, rounds, s, P, Q):
    if len < 2:
        return None
    A = chain(buf[:len], 17, s)
    A = P(len, A, rounds)
    A = bytrot(len, A, rounds)
    B = bytrot(len, buf[:len], rounds)
    B = Q(len, B, rounds)
    B = chain(B, 17, s)
    return _xor(A, B)


def develop_a(buf, len, rounds):
    return _two_copy(buf, len, rounds, 3, bytadd_hop, bytadd_hop)


def develop_b(buf, len, rounds):
    return _two_copy(buf, len, rounds, 5, bytperm, bytadd_hop)


def develop_c(buf, len, rounds):
    return _two_copy(buf, len, rounds, 7, bytadd_hop, bytperm)


def develop_d(buf, len, rounds):
    return _two_copy(buf, len, rounds, 11, bytperm, bytperm)


def _develop_e_with(buf, len, rounds, perm, hop):
    if len < 2:
        return None
    A = chain(buf[:len], 17, 11)
    A = perm(len, A, rounds)
    A = hop(len, A, rounds)
    A = bytrot(len, A, rounds)
    B = chain(buf[:len], 19, 7)
    B = hop(len, B, rounds)
    B = perm(len, B, rounds)
    B = bytrot(len, B, rounds)
    return _xor(A, B)


def develop_e(buf, len, rounds):
    return _develop_e_with(buf, len, rounds, bytperm, bytadd_hop)


def develop_e2(buf, len, rounds):
    return _develop_e_with(buf, len, rounds, bytmult_carry, bytadd_sum)


def _lane_family(buf, len, p, lane):
    if p < 2 or p > 128:
        return None
    if len < 2:
        return None
    R = bytes(len)
    for i in range(p):
        B = chain(buf[:len], i + 3, i + 1)
        B = lane(i, B)
        R = _xor(R, B)
    return R


def develop_x(buf, len, rounds, paths):
    def lane(i, B):
        B = bytadd_sum(len, B, rounds)
        B = bytmult_carry(len, B, rounds)
        return bytrot(len, B, rounds)
    return _lane_family(buf, len, paths, lane)


def _k_develop(dev, buf, buflen, key, keylen, rounds):
    K = _key_block(keylen, key, buflen)
    if K is None:
        return None
    return dev(_xor(K, buf[:buflen]), buflen, rounds)


def k_develop_a(buf, buflen, key, keylen, rounds):
    return _k_develop(develop_a, buf, buflen, key, keylen, rounds)


def k_develop_b(buf, buflen, key, keylen, rounds):
    return _k_develop(develop_b, buf, buflen, key, keylen, rounds)


def k_develop_c(buf, buflen, key, keylen, rounds):
    return _k_develop(develop_c, buf, buflen, key, keylen, rounds)


def k_develop_d(buf, buflen, key, keylen, rounds):
    return _k_develop(develop_d, buf, buflen, key, keylen, rounds)


def kdevelop_b_f3(len, buf, srclen, src, rounds, minlen, keylen, key):
    total = (len + srclen) & M32
    size = total if total >= (minlen & M32) else (minlen & M32)
    w = _keyed_add(buf, len, keylen, key)
    w += bytes(src[:srclen])
    for i in range(total, size):
        w.append(i & 0xFF)
    r = develop_b(w, size, rounds)
    if r is None:
        return None
    h = srclen // 2
    return bytes(r[h:h + len])


def _dev_frame(len, src, n, dev):
    size, w = _frame_block(len, src, n)
    r = dev(w, size)
    return None if r is None else bytes(r[:n])


def develop_b_malloc(len, src, rounds, n):
    return _dev_frame(len, src, n, lambda w, s: develop_b(w, s, rounds))


def develop_x_malloc(len, src, rounds, paths, n):
    return _dev_frame(len, src, n,
                      lambda w, s: develop_x(w, s, rounds, paths))


# ---------------------------------------------------------------------------
# lane developments l, ls, ln

def develop_l(buf, len, rounds):
    if len < 2:
        return None
    A = chain(buf[:len], 3, 1)
    B = A
    A = bytadd(len, A, rounds, 1, 2)
    B = bytmult(len, B, rounds, 7, 2)
    return _xor(A, B)


def develop_ls(buf, len, rounds, lanes, start, step):
    if len < 2:
        return None
    s0 = start & 0xFF
    st = step & 0xFF
    A = chain(buf[:len], s0, st)
    B = chain(A, s0, st)
    A = bytadd(len, A, rounds, s0, 2)
    B = bytmult(len, B, rounds, s0 + 6, 2)
    C = _xor(A, B)
    if lanes >= 4:
        for k in range(1, lanes // 2):
            A = chain(buf[:len], s0 + k, st + k)
            B = A
            A = bytadd(len, A, rounds, s0 + k, 2)
            if lanes % 2 == 0:
                B = chain(B, s0 + k, st + k)
                B = bytmult(len, B, rounds, s0 + k + 6, 2)
                C = _xor(_xor(C, A), B)
            else:
                C = _xor(C, A)
    return C


def develop_ln(buf, len, rounds, lanes, start, step):
    if len < 2:
        return None
    s0 = start & 0xFF
    st = step & 0xFF
    A = chain(buf[:len], s0, st)
    B = chain(A, s0, st)
    N = B
    A = bytadd(len, A, rounds, s0, 2)
    B = bytmult(len, B, rounds, s0 + 6, 2)
    C = _xor(A, B)
    for j in range(3, lanes + 1):
        N = chain(N, s0 + j, st + j)
        if j % 2:
            A = bytmult(len, N, rounds, s0 + j, 2)
        else:
            A = bytadd(len, N, rounds, s0 + j, 2)
        C = _xor(C, A)
    return C


def _joint_frame(buf, buflen, src, srclen, dev):
    if ((buflen + srclen) & M32) >= 32001:
        srclen = 32000 - buflen
    if srclen <= 0:
        return dev(buf[:buflen], buflen)
    joint = bytes(buf[:buflen]) + bytes(src[:srclen])
    r = dev(joint, buflen + srclen)
    return None if r is None else bytes(r[:buflen])


def co_develop_l(buf, buflen, src, srclen, rounds):
    return _joint_frame(buf, buflen, src, srclen,
                        lambda w, n: develop_l(w, n, rounds))


def co_develop_ls(buf, buflen, src, srclen, rounds, lanes, start):
    return _joint_frame(buf, buflen, src, srclen,
                        lambda w, n: develop_ls(w, n, rounds, lanes,
                                                start & 0xFF, 1))


def develop_l_malloc(len, src, rounds, n):
    return _dev_frame(len, src, n, lambda w, s: develop_l(w, s, rounds))


# ---------------------------------------------------------------------------
# developments o and x_f5

def develop_o(buf, len, rounds, p, q):
    qq = q & 0xFF

    def lane(i, A):
        if qq == 0:
            A = bytadd(len, A, rounds, i, 3)
        elif qq == 1:
            A = bytmult(len, A, rounds, i, 3)
        else:
            A = bytadd(len, A, rounds, i, 3)
            A = bytmult(len, A, rounds, i, 3)
        return bytrot(len, A, rounds)
    return _lane_family(buf, len, p, lane)


def develop_x_f5(buf, len, rounds, p):
    def lane(i, A):
        A = bytadd_hop(len, A, rounds)
        A = bytperm(len, A, rounds)
        return bytrot(len, A, rounds)
    return _lane_family(buf, len, p, lane)


def develop_o_malloc(len, src, rounds, p, n, q):
    return _dev_frame(len, src, n,
                      lambda w, s: develop_o(w, s, rounds, p, q))


# ---------------------------------------------------------------------------
# lane development ln2

def develop_ln2(buf, len, rounds, lanes, start, step):
    lanes &= M32
    if lanes == 0:
        return None
    if len < 2:
        return None
    s0 = start & 0xFF
    st = step & 0xFF
    lane = chain(buf[:len], s0, st)
    built = [lane]
    for j in range(1, lanes):
        lane = chain(lane, s0 + j, st + j)
        built.append(lane)
    result = bytes(len)
    for j, ln in enumerate(built):
        if j % 2 == 0:
            mixed = bytmult(len, ln, rounds, s0 + 6, 2)
        else:
            mixed = bytadd(len, ln, rounds, s0, 2)
        result = _xor(result, mixed)
    return result


develop_ln2_mt = develop_ln2


def co_develop_ln2(buf, buflen, src, srclen, rounds, lanes, start):
    if buflen <= 0 or srclen < 0:
        return None
    return _joint_frame(buf, buflen, src, srclen,
                        lambda w, n: develop_ln2(w, n, rounds, lanes,
                                                 start & 0xFF, 1))


# ---------------------------------------------------------------------------
# keyed development by algorithm number

def _dev_for(algorithm, rounds):
    """The development of an algorithm number as f(block, length)."""
    return {
        0: lambda w, n: develop_e(w, n, rounds),
        1: lambda w, n: develop_x_f5(w, n, rounds, 5),
        2: lambda w, n: develop_x(w, n, rounds, 2),
        3: lambda w, n: develop_x(w, n, rounds, 5),
        4: lambda w, n: develop_o(w, n, rounds, 2, 0),
        5: lambda w, n: develop_o(w, n, rounds, 5, 2),
        6: lambda w, n: develop_l(w, n, rounds),
        7: lambda w, n: develop_ls(w, n, rounds, 2, 1, 1),
        8: lambda w, n: develop_ls(w, n, rounds, 3, 1, 1),
        9: lambda w, n: develop_ln(w, n, rounds, 3, 1, 1),
        10: lambda w, n: develop_ln2(w, n, rounds, 4, 1, 1),
        11: lambda w, n: develop_ln2(w, n, rounds, 2, 1, 1),
        12: lambda w, n: develop_ln(w, n, rounds, 3, 1, 1),
        13: lambda w, n: develop_ln2(w, n, rounds, 4, 1, 1),
        14: lambda w, n: develop_ln2(w, n, rounds, 2, 1, 1),
        15: lambda w, n: dev_flight(w, n, 1),
        16: lambda w, n: dev_flightx(w, n, 1, 1.5),
    }[algorithm]


def k_develop_f4(len, buf, keylen, key, datalen, data, rounds, algorithm):
    algorithm &= M32
    if algorithm > 16:
        return None
    w = bytearray(buf[:len])
    if keylen >= 1 and key is not None:
        for i in range(len):
            w[i] ^= key[i % keylen]
    w += bytes(data[:datalen])
    n = len + datalen
    h = datalen // 2
    dev = _dev_for(algorithm, rounds)

    if algorithm <= 3:
        head = dev(w[:len], len)
        if head is None:
            return None
        w[:len] = head
    elif algorithm in (4, 5, 6) and not _is_pow2(n) and _is_pow2(len) \
            and len > datalen:
        first = dev(w[:len], len)
        if first is not None:
            w[:len] = first
        second = dev(w[datalen:datalen + len], len)
        if second is not None:
            w[datalen:datalen + len] = second
        if first is None or second is None:
            return None
    else:
        whole = dev(w, n)
        if whole is None:
            return None
        w[:] = whole
    return bytes(w[h:h + len])


# ---------------------------------------------------------------------------
# Feistel network

def roundfun(len, datalen, buf, data, rounds, keylen, key, algorithm):
    if isinstance(algorithm, str):
        algorithm = algo_number(algorithm)
        if algorithm == 1001:
            return None
    algorithm &= M32
    if algorithm in (0, 1, 2, 3, 4, 5, 7, 8, 11, 15, 16):
        return k_develop_f4(len, buf, keylen, key, datalen, data, rounds,
                            algorithm)
    if algorithm == 6:
        return k_develop_f4(len, buf, keylen, key, 0, b"", rounds, 6)
    if algorithm in (9, 20):
        return k_develop_f4(len, buf, keylen, key, datalen, data, rounds, 9)
    if algorithm in (10, 13):
        return k_develop_f4(len, buf, keylen, key, datalen, data, rounds, 10)
    if algorithm == 18:
        out = kbytmixx(len, buf, datalen, data, rounds, 20, keylen, key)
        if out is None or len < 1:
            return bytes(buf[:max(len, 0)])
        return out
    if algorithm == 19:
        return kdevelop_b_f3(len, buf, datalen, data, rounds, 20, keylen,
                             key)
    return None


def dofeistel(len, datalen, in_, data, rounds, devrounds, keylen, key,
              algorithm):
    if isinstance(algorithm, str):
        algorithm = algo_number(algorithm)
        if algorithm == 1001:
            return None
    if len < 2:
        return None
    if len % 2:
        return None
    h = len // 2
    T = bytes(_block(in_, len))
    r = _s8(rounds)
    if r == 0:
        # The C++ mend: no rounds copy in to out.
        return T
    for _ in range(abs(r)):
        L, R = T[:h], T[h:]
        if r > 0:
            F = roundfun(h, datalen, R, data, devrounds, keylen, key,
                         algorithm)
            if F is None:
                return None
            T = R + _xor(L, F)
        else:
            F = roundfun(h, datalen, L, data, devrounds, keylen, key,
                         algorithm)
            if F is None:
                return None
            T = _xor(R, F) + L
    return T
