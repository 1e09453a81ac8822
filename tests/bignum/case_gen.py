# Shared pieces of the long-number case tables: the program's hexadecimal
# form, and operands of the shapes the tests care about (random lengths 1-80,
# the edge lengths, words of all ones, low zero bytes, tiny values). The
# tables seed `random` themselves.
import random


def h(x):
    if x == 0:
        return '0'
    s = format(x, 'x')
    return '0' + s if len(s) % 2 else s


LENGTHS = [1, 3, 4, 5, 8, 32, 33, 64]


def rnd(L):
    if L == 0:
        return 0
    return random.getrandbits(8 * L) | (1 << (8 * L - 1))


def operand(maxlen=80):
    k = random.random()
    if k < 0.15:
        L = random.choice(LENGTHS)
        return (1 << (8 * L)) - 1          # words of all ones
    if k < 0.3:
        L = random.choice(LENGTHS)
        return rnd(L) << (8 * random.randint(1, 4))   # low zero bytes
    if k < 0.5:
        return rnd(random.choice(LENGTHS))
    if k < 0.55:
        return random.randint(0, 3)
    return rnd(random.randint(1, maxlen))


BRAINPOOL = 0xA9FB57DBA1EEA9BC3E660A909D838D726E3BF623D52620282013481D1F6E5377
