# Cases and expected results for the long-number arithmetic tests.
# Prints "M name hex sparse" lines for the moduli, then one line per case:
# "op field ..." with numbers in the program's hexadecimal form.
import random
import sys

from case_gen import BRAINPOOL, LENGTHS, h, operand, rnd

random.seed(int(sys.argv[1]) if len(sys.argv) > 1 else 20261214)


MODULI = [
    ('c25519', 2**255 - 19, 1),
    ('secp', 2**256 - 2**32 - 977, 1),
    ('brainpool', BRAINPOOL, 0),
    ('one251', 251, 0),
    ('one255', 255, 0),
    ('two65521', 65521, 0),
    ('two65535', 65535, 0),
    ('two256', 256, 0),
    ('low0', 2**40 + 2**32, 0),
]
for i in range(14):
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


def pick_mod():
    return random.choice(mods)


out = []
# plain addition and subtraction
for _ in range(150):
    a, b = operand(), operand()
    out.append(('add', h(a), h(b), h(a + b)))
for _ in range(150):
    b = operand()
    s = random.randint(0, 6)
    a = (b << (8 * s)) + operand()
    out.append(('subq', h(a), h(b), str(s), h(a - (b << (8 * s)))))
    bit = random.randint(0, 70)
    a = (b << bit) + operand()
    out.append(('subqb', h(a), h(b), str(bit), h(a - (b << bit))))
    f = random.choice([0, 1, 2, 255, 65535, random.randint(0, 65535)])
    a = ((b * f) << bit) + operand()
    out.append(('subom', h(a), h(b), str(bit), str(f), h(a - ((b * f) << bit))))
    c = random.randint(0, a)
    out.append(('subtrnum', h(a), h(c), h(a - c)))
    d = random.randint(0, 65535)
    off = random.randint(0, 5)
    out.append(('addom', h(a), h(b), str(off), str(d), h(a + ((d * b) << (8 * off)))))
# shifts
for _ in range(120):
    a = operand()
    k = random.randint(0, 100)
    out.append(('shl', h(a), str(k), h(a << k)))
    out.append(('shr', h(a), str(k), h(a >> k)))
# reductions
for _ in range(250):
    name, m = pick_mod()
    k = random.random()
    if k < 0.3:
        a = random.randint(0, m * m)
    elif k < 0.4:
        a = m * random.randint(0, 3)
    elif k < 0.5:
        a = 2 * m + random.randint(0, 2)
    else:
        a = operand()
    q = a // m
    cnt = 0 if (a <= m or m == 1) else bin(q).count('1')
    out.append(('mod', h(a), name, h(a % m), str(cnt)))
    c = random.randint(0, 2 * m - 1)
    out.append(('cheap', h(c), name, h(c - m if c >= m else c), '1' if c >= m else '0'))
# modular sums, differences, products
for _ in range(250):
    name, m = pick_mod()
    a, b = random.randint(0, m - 1), random.randint(0, m - 1)
    if random.random() < 0.1:
        a = b = m - 1
    out.append(('addmod0', h(a), h(b), name, h((a + b) % m)))
    x, y = operand(), operand()
    out.append(('addmod1', h(x), h(y), name, h((x + y) % m)))
    out.append(('submod', h(x), h(y), name, h((x - y) % m)))
    out.append(('dbl', h(a), name, h((2 * a) % m)))
    out.append(('mulcol', h(x), h(y), name, h((x * y) % m)))
    out.append(('sqr', h(x), name, h((x * x) % m)))
    out.append(('mulmod', h(x), h(y), name, h((x * y) % m)))
    if y.bit_length() <= 140:
        out.append(('mulbits', h(x), h(y), name, h((x * y) % m)))
# the operand lengths of the word columns, random and all ones
for la, lb in [(1, 1), (3, 5), (4, 4), (5, 8), (8, 5), (2, 9), (9, 9)]:
    for name in ('brainpool', 'c25519', 'secp', 'one251', 'two65521', 'low0', 'r3'):
        m = dict(mods)[name]
        for x, y in ((rnd(la), rnd(lb)), ((1 << (8 * la)) - 1, (1 << (8 * lb)) - 1)):
            out.append(('mulcol', h(x), h(y), name, h((x * y) % m)))
for L in range(1, 10):
    for name in ('brainpool', 'secp', 'r5'):
        m = dict(mods)[name]
        for x in (rnd(L), (1 << (8 * L)) - 1):
            out.append(('sqr', h(x), name, h((x * x) % m)))
# 2^k - 1 divided by ten, as the decimal text does it
for k in range(8, 4097):
    a = 2**k - 1
    out.append(('div', h(a), h(10), h(a // 10), h(a % 10)))
# the further product variants
for _ in range(60):
    name, m = pick_mod()
    x, y = operand(), operand()
    out.append(('mulvar', h(x), h(y), name, h((x * y) % m)))
    out.append(('plainmul', h(x), h(y), h(x * y)))
# mulmod around the 48-bit switch
for b in (2**48 - 1, 2**48, 2**48 + 1, 2**47, 0xff, 2**40 + 3):
    for name in ('brainpool', 'c25519', 'r1', 'one251'):
        m = dict(mods)[name]
        a = random.randint(0, m - 1)
        out.append(('mulmod', h(a), h(b), name, h((a * b) % m)))
# division
for _ in range(200):
    a = operand()
    k = random.random()
    if k < 0.3:
        b = random.randint(1, 255)
    elif k < 0.45:
        b = random.randint(256, 2**24)
    elif k < 0.55:
        b = random.choice([10, 2**15 - 1, 2**15 + 1, 2**25 + 7])
    else:
        b = max(1, operand(40))
    if random.random() < 0.1 and b > 1:
        a = b * 2 + random.randint(0, b - 1)
    out.append(('div', h(a), h(b), h(a // b), h(a % b)))
# quotient limbs of all ones (the top limbs of the remainder equal the divisor's)
for _ in range(60):
    b = max(2, operand(40))
    k = random.randint(1, 4)
    a = random.choice([(b << (64 * k)) - 1, b * (2**(64 * k) - 1) + b - 1, (b << (64 * k)) - b + random.randint(0, b - 1)])
    out.append(('div', h(a), h(b), h(a // b), h(a % b)))
# inverses
for _ in range(120):
    name, m = pick_mod()
    a = operand()
    from math import gcd
    g = gcd(a % m, m) if a else 0
    if a and g == 1:
        out.append(('inv', h(a), name, h(pow(a, -1, m) if m > 1 else 0), '1'))
    else:
        out.append(('inv', h(a), name, '0', '0'))
# powers, also for composite moduli and exponents of at least m - 1
for _ in range(80):
    name, m = pick_mod()
    a = operand(40)
    k = random.random()
    if k < 0.2:
        e = m - 1 + random.randint(0, 5)
    elif k < 0.3:
        e = 2 * (m - 1)
    elif k < 0.35:
        e = 0
    else:
        e = operand(40)
    out.append(('pow', h(a), h(e), name, h(pow(a, e, m) if m > 1 else 0)))
# square roots modulo primes p = 3 mod 4
PRIMES3 = [('secp', 2**256 - 2**32 - 977), ('brainpool', BRAINPOOL), ('one251', 251)]
for name, p in PRIMES3:
    for _ in range(12):
        a = random.randint(0, p - 1)
        if random.random() < 0.2:
            a = 0
        r = pow(a, (p + 1) // 4, p)
        if r * r % p == a:
            small, large = min(r, p - r), max(r, p - r)
            if a == 0:
                small = large = 0
            out.append(('sqrt', h(a), name, '1', h(small), h(large)))
        else:
            out.append(('sqrt', h(a), name, '0', '0', '0'))
# modular products and sums on moduli of every Montgomery field width up to
# the widest (64 limbs, 512 bytes) and just beyond: odd ones, an even one, and
# a factor wider than its modulus's field
for L in (96, 97, 128, 129, 192, 193, 256, 257, 384, 385, 511, 512, 513):
    for parity in ((1, 0) if L in (129, 512) else (1,)):
        m = rnd(L) & ~1 | parity
        name = 'w%d%s' % (L, '' if parity else 'e')
        print('M', name, h(m), 0)
        x, y = random.randint(0, m - 1), random.randint(0, m - 1)
        out.append(('mulcol', h(x), h(y), name, h((x * y) % m)))
        out.append(('addmod0', h(x), h(y), name, h((x + y) % m)))
        if L in (97, 385):
            wide = rnd(L + 40)
            out.append(('mulcol', h(wide), h(y), name, h((wide * y) % m)))
for line in out:
    print(' '.join(line))
