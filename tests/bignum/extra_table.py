# Cases and expected results for the byte-wise products and remainders, the
# further product variants, the gcd family and the roots and powers.
# Prints "M name hex sparse" lines for the moduli, then one line per case:
# "op field ..." with numbers in the program's hexadecimal form.
import math
import random
import sys

from case_gen import BRAINPOOL, LENGTHS, h, operand, rnd

random.seed(int(sys.argv[1]) if len(sys.argv) > 1 else 20261214)


def is_prime(n):
    if n < 2:
        return False
    for p in (2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37):
        if n % p == 0:
            return n == p
    d, s = n - 1, 0
    while d % 2 == 0:
        d //= 2
        s += 1
    for a in (2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37):
        x = pow(a, d, n)
        if x in (1, n - 1):
            continue
        for _ in range(s - 1):
            x = x * x % n
            if x == n - 1:
                break
        else:
            return False
    return True


def prime(bits):
    while True:
        p = random.getrandbits(bits) | (1 << (bits - 1)) | 1
        if is_prime(p):
            return p


MODULI = [
    ('c25519', 2**255 - 19, 1),
    ('secp', 2**256 - 2**32 - 977, 1),
    ('brainpool', BRAINPOOL, 0),
    ('one251', 251, 0),
    ('one255', 255, 0),
    ('two65521', 65521, 0),
    ('low0', 2**40 + 2**32, 0),
    ('ones8', 2**64 - 1, 0),
]
for i in range(12):
    L = random.choice(LENGTHS + [random.randint(1, 80)])
    m = rnd(L)
    if m < 2:
        m = 2
    if i % 3 == 0:
        m |= 1
    MODULI.append(('r%d' % i, m, 0))
for name, m, sp in MODULI:
    print('M', name, h(m), sp)
mods = [(n, m) for n, m, _ in MODULI]
small_mods = [(n, m) for n, m in mods if m.bit_length() <= 136]

out = []
# plain products and differences
for _ in range(200):
    a, b = operand(), operand()
    out.append(('mulb', h(a), h(b), h(a * b)))
    out.append(('mulc', h(a), h(b), h(a * b)))
    out.append(('subb', h(a), h(b), h(a - b) if a >= b else 'fail'))
    out.append(('addb', h(a), h(b), h(a + b)))
for L in LENGTHS:
    x = (1 << (8 * L)) - 1
    out.append(('mulb', h(x), h(x), h(x * x)))
    out.append(('mulc', h(x), h(x), h(x * x)))
# byte-estimate remainders and what is built on them
for _ in range(200):
    name, m = random.choice(mods)
    k = random.random()
    if k < 0.3:
        a = random.randint(0, m * m)
    elif k < 0.4:
        a = m * random.randint(0, 3)
    else:
        a = operand()
    code = '1' if a >= m else '0'
    out.append(('modb', h(a), name, h(a % m), code))
    x, y = operand(), operand()
    out.append(('addmb', h(x), h(y), name, h((x + y) % m), h(y % m)))
    out.append(('submb', h(x), h(y), name, h((x - y) % m)))
    out.append(('sqrmb', h(x), name, h(x * x % m)))
# powers: byte-wise, twice computed (bit-serial side: short moduli)
for _ in range(60):
    name, m = random.choice(mods)
    a = operand()
    e = random.choice([0, 1, 2, m - 1, m, 2 * (m - 1), operand(40)])
    out.append(('powb', h(a), h(e), name, h(pow(a, e, m))))
for _ in range(30):
    name, m = random.choice(small_mods)
    a = operand(24)
    e = random.choice([0, 1, 2, m - 1, m, operand(12)])
    out.append(('pow2', h(a), h(e), name, h(pow(a, e, m))))
for name in ('brainpool', 'c25519', 'secp'):
    m = dict(mods)[name]
    a, e = operand(40), random.getrandbits(64)
    out.append(('pow2', h(a), h(e), name, h(pow(a, e, m))))
# further product variants
for _ in range(150):
    name, m = random.choice(mods)
    x, y = operand(40), operand(40)
    out.append(('mrows', h(x), h(y), name, h(x * y % m)))
    xr, yr = random.randint(0, m - 1), random.randint(0, m - 1)
    if random.random() < 0.2:
        yr = min(m - 1, (1 << (8 * random.randint(1, 40))) - 1)
    for op in ('lazy', 'qqqf'):
        out.append((op, h(x), h(y), name, '1', h(x * y % m), h(y % m)))
        out.append((op, h(xr), h(yr), name, '0', h(xr * yr % m), h(yr)))
for _ in range(40):
    name, m = random.choice(mods)
    bits = random.randint(65, 300)
    y = random.getrandbits(bits) | (1 << (bits - 1))
    x = random.randint(0, m - 1)
    out.append(('lazy', h(x), h(y), name, '1', h(x * y % m), h(y % m)))
for la, lb in [(63, 63), (64, 64), (65, 65), (130, 130), (300, 300), (300, 70), (70, 300),
               (64, 1), (200, 65), (129, 128)]:
    for thr in (64, 16, 300):
        x, y = rnd(la), rnd(lb)
        out.append(('karat', h(x), h(y), str(thr), h(x * y)))
    x, y = (1 << (8 * la)) - 1, (1 << (8 * lb)) - 1
    out.append(('karat', h(x), h(y), '64', h(x * y)))
for _ in range(150):
    a, b = operand(), operand()
    bit = random.randint(0, 90)
    d = random.choice([0, 1, 2, 255, 65535, random.randint(0, 65535)])
    out.append(('addbit', h(a), h(b), str(bit), str(d), h(a + ((d * b) << bit))))
    off = random.randint(0, 6)
    a2 = ((d * b) << (8 * off)) + operand()
    out.append(('subomq', h(a2), h(b), str(off), str(d), h(a2 - ((d * b) << (8 * off)))))
# gcds, bezout, inverses, two-modulus recombination
for _ in range(150):
    k = random.random()
    a, b = operand(40), operand(40)
    if k < 0.3:
        g = operand(10)
        a, b = a * g, b * g
    out.append(('gcd', h(a), h(b), h(math.gcd(a, b)), '1' if a and b else '0'))
    out.append(('bez', h(a), h(b), h(math.gcd(a, b)), '1' if a and b else '0'))
    m = operand(40)
    if m > 1:
        g = math.gcd(a, m)
        out.append(('minv', h(a), h(m), h(pow(a, -1, m)) if g == 1 else 'none'))
for _ in range(60):
    m1, m2 = operand(30), operand(30)
    if m1 < 2 or m2 < 2:
        continue
    x1, x2 = random.randint(0, m1 - 1), random.randint(0, m2 - 1)
    if math.gcd(m1, m2) == 1:
        x = (x1 * m2 * pow(m2, -1, m1) + x2 * m1 * pow(m1, -1, m2)) % (m1 * m2)
        out.append(('crt2', h(m1), h(x1), h(m2), h(x2), h(x), h(m1 * m2)))
    else:
        out.append(('crt2', h(m1), h(x1), h(m2), h(x2), 'fail', h(m1 * m2)))
for _ in range(40):
    bits = random.choice([8, 16, 31, 64, 100, 200])
    p, q = prime(bits), prime(bits + random.choice([0, 3]))
    if p == q:
        continue
    x = random.choice([random.randint(0, p * q - 1), p * random.randint(1, q - 1), 0, operand(60)])
    e = random.choice([0, 1, 2, 65537, random.randint(0, p * q), operand(60), (p - 1) * (q - 1)])
    out.append(('crtpow', h(x), h(e), h(p), h(q), h(pow(x, e, p * q))))
# integer square roots
for _ in range(150):
    k = random.random()
    if k < 0.3:
        r = operand(40)
        a = r * r
    elif k < 0.4:
        r = operand(40)
        a = r * r - 1 if r else 0
    else:
        a = operand()
    r = math.isqrt(a)
    est = random.choice(['none', '0', h(r), h(r + random.randint(1, 1000)), h(max(1, r // 3)),
                         h(random.randint(1, 1 << 64))])
    out.append(('isqrt', h(a), est, h(r), '1' if r * r == a else '0'))
for L in (128, 129, 130, 200, 300):
    a = rnd(L)
    r = math.isqrt(a)
    out.append(('isqrt', h(a), 'none', h(r), '1' if r * r == a else '0'))
    out.append(('isqrt', h(r * r), 'none', h(r), '1'))
for c in out:
    print(' '.join(c))
