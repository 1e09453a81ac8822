#!/usr/bin/env python3
"""Self-check of the Python model of the one-way functions against the
identities the one-way functions are known to satisfy.

Run: python3 tests/oneway/model/test_model_identities.py  (exit 1 on failure)
"""

import os
import random
import sys
import traceback

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import oneway_model as m  # noqa: E402

RNG = random.Random(20261214)


def rand_bytes(n):
    return bytes(RNG.randrange(256) for _ in range(n))


def xor(a, b):
    return bytes(x ^ y for x, y in zip(a, b))


TESTS = []


def test(fn):
    TESTS.append(fn)
    return fn


# --------------------------------------------------------------- names

@test
def algo_numbers():
    table = {
        "Mjifs_0_5": 18, "Zozud_3": 19, "Zozud_4": 0, "Zozud_5": 1,
        "Zozud_x2": 2, "Zrvbe_y1": 3, "Zozud_o2": 4, "Akwcc_i9": 5,
        "Zozud_l": 6, "Zozud_ls": 7, "Zozud_l3": 8, "Zozud_lc": 9,
        "Zozud_ld": 10, "Zozud_lb": 11, "flight": 15, "flightx": 16,
        "threefish": 17, "chimera": 20,
        "aes": 1001, "D_jeu_8d": 1001, "sha2": 1001, "Zozud_b": 1001,
        "": 1001, "zozud_l": 1001, "Zozud_l ": 1001, "Zozud": 1001,
    }
    for name, number in table.items():
        assert m.algo_number(name) == number, name


# --------------------------------------------------------------- mixers

MIXERS = {
    "bytadd": lambda n, s, r: m.bytadd(n, s, r, 5, 2),
    "bytmult": lambda n, s, r: m.bytmult(n, s, r, 5, 2),
    "bytadd_hop": m.bytadd_hop,
    "bytadd_sum": m.bytadd_sum,
    "bytmult_carry": m.bytmult_carry,
    "bytperm": m.bytperm,
    "bytmult_f": lambda n, s, r: m.bytmult_f(n, s, r, 5, 1.5),
    "bytrot": m.bytrot,
}


@test
def mixers_copy_refuse_and_repeat():
    src = rand_bytes(37)
    for name, mix in MIXERS.items():
        assert mix(37, src, 0) == src, name
        assert mix(37, src, -3) == src, name
        assert mix(1, src, 2) is None, name
        assert mix(0, src, 2) is None, name
        two = mix(2, src, 2)
        assert two is not None and len(two) == 2, name
        out = mix(37, src, 2)
        assert out != src and len(out) == 37, name
        assert mix(37, src, 2) == out, name          # no state between calls
        # a change of any one input byte almost always changes the output
        # (a product with a zero byte may hide one now and then)
        changed = sum(
            mix(37, src[:i] + bytes([src[i] ^ 0x10]) + src[i + 1:], 2) != out
            for i in range(37))
        assert changed >= 33, (name, changed)


@test
def mixers_powers_of_two():
    src = rand_bytes(256)
    for name, mix in MIXERS.items():
        out = mix(256, src, 1)
        assert out is not None and len(out) == 256, name


@test
def bytchain_and_chain():
    assert m.bytchain(1, b"\x05", 9) == b"\x05"
    # forward 1,2,3 step 0 -> 1,3,6 ; backward: [1] = 6+3 = 9, [0] = 9+1 = 10
    assert m.bytchain(3, b"\x01\x02\x03", 0) == bytes([10, 9, 6])
    # only the low byte of the step counts
    src = rand_bytes(20)
    assert m.bytchain(20, src, 7) == m.bytchain(20, src, 256 + 7)
    # [5, 0] -> forward [5, 6] -> backward [6 + 1 + 5, 6]
    assert m.chain(b"\x00\x00", 5, 1) == bytes([12, 6])
    assert m.chain(b"\x09", 5, 1) == b"\x09"


@test
def pass_factor_low_byte():
    n = 11
    src = rand_bytes(n)
    for mix in (m.bytadd, m.bytmult):
        assert mix(n, src, 2, 9, 11) == mix(n, src, 2, 9, 3)
        assert mix(n, src, 2, 9, 256 + 11) == mix(n, src, 2, 9, 3)
        assert mix(n, src, 2, 9, 256 + 2) == mix(n, src, 2, 9, 2)
        assert mix(n, src, 2, 9, 2) != mix(n, src, 2, 9, 3)
        assert mix(n, src, 2, 9, 0) != mix(n, src, 2, 9, 1)


@test
def bytmult_f_factor():
    src = rand_bytes(5)
    f = lambda fac: m.bytmult_f(5, src, 2, 4, fac)
    assert f(12.0) == f(3.0) == f(-1.0)
    # 5 x 1.5 = 7.5 -> 7 steps, 5 x 1.4 = 7 steps, 5 x 1.6 = 8 steps
    assert f(1.5) == f(1.4)
    assert f(1.5) != f(1.6)
    src = rand_bytes(40)
    assert m.bytmult_f(40, src, 2, 4, 2.0) != m.bytmult(40, src, 2, 4, 2)


@test
def bytrot_signed_widening():
    # A byte of 128 or more is widened with its sign: over 300 bytes a byte
    # 200 steers to (200 + 4294967040) mod 300 = 140, not to 200.
    # Trace: c = 0, h = 200; step 0 reads byte 1 (200) -> p = 140, d = 1,
    # bit 0 set -> byte 140 := ror(1, 0) = 1, h = 201; step 1 reads byte 141
    # (0) -> p = 0, a zero byte changes nothing; steps 2.. read byte i; at
    # step 140 byte 140 (1) steers to 1, d = 200, bit 4 clear -> byte 1 :=
    # ror(200, 201) = 100.  Read unsigned, byte 1 would end as ror(200, 200)
    # = 200.
    buf = bytearray(300)
    buf[1] = 200
    buf[140] = 1
    expect = bytearray(300)
    expect[1] = 100
    expect[140] = 1
    assert m.bytrot(300, bytes(buf), 1) == bytes(expect)


# --------------------------------------------------------------- bytmix

@test
def bytmix_identities():
    src = rand_bytes(33)
    assert m.bytmix(2, src) is not None
    assert m.bytmix(1, src) is None
    assert m.bytmix_rounds(33, src, 1) == m.bytmix(33, src)
    assert m.bytmix_rounds(33, src, 0) == bytes(33)
    assert m.bytmix_rounds(33, src, -1) == bytes(33)
    assert m.bytmix_rounds(1, src, 1) is None
    assert m.bytmix_rounds(0, src, 0) == b""
    two = m.bytmix_rounds(33, src, 2)
    assert two != m.bytmix(33, src) and two != bytes(33)
    assert m.bytmixmalloc(5, src, 0, 12) == bytes(12)
    assert m.bytmix_single(33, src, 0) == src[:33]


@test
def kbytmixx_layout():
    buf = rand_bytes(16)
    key = rand_bytes(5)
    # len 16, datalen 0, minlen 20: 20 bytes, the last four 16..19
    w = bytes((buf[i] + key[i % 5]) & 0xFF for i in range(16))
    w += bytes([16, 17, 18, 19])
    expect = m.bytmix_rounds(20, w, 2)[:16]
    assert m.kbytmixx(16, buf, 0, b"", 2, 20, 5, key) == expect
    # datalen 7: the 16 bytes starting at position 3; 23 >= minlen
    data = rand_bytes(7)
    expect = m.bytmix_rounds(23, w[:16] + data, 1)[3:19]
    assert m.kbytmixx(16, buf, 7, data, 1, 20, 5, key) == expect
    # no key: a plain copy
    assert m.kbytmixx(16, buf, 0, b"", 1, 20, 0, key) == \
        m.kbytmixx(16, buf, 0, b"", 1, 20, 5, bytes(5))
    assert m.kbytmixx(16, buf, 0, b"", 1, 20, 3, None) == \
        m.kbytmixx(16, buf, 0, b"", 1, 20, 0, None)
    assert m.kbytmixx(1, buf, 0, b"", 1, 0, 0, None) is None


@test
def kbytmixx_xor_key_extension():
    key = rand_bytes(3)
    data = rand_bytes(8)
    k = key + bytes([3 ^ key[0], 4 ^ key[1], 5 ^ key[2], 6 ^ key[0],
                     7 ^ key[1]])
    assert m.kbytmixx_xor(8, data, 3, key) == m.bytmix(8, xor(k, data))
    # a key not shorter than the block is reduced by one bytmix
    key = rand_bytes(12)
    k = m.bytmix(12, key)[:8]
    assert m.kbytmixx_xor(8, data, 12, key) == m.bytmix(8, xor(k, data))


@test
def bytmixmalloc_frame():
    src = rand_bytes(12)
    rep = (src[:5] * 3)[:12]
    assert m.bytmixmalloc(5, src, 3, 12) == m.bytmix_rounds(12, rep, 3)
    assert m.bytmixmalloc(12, src, 3, 5) == m.bytmix_rounds(12, src, 3)[:5]
    assert m.bytmixmalloc1(5, src, 12) == m.bytmix(12, rep)
    assert m.bytmixmalloc(1, src, 1, 1) is None


# --------------------------------------------------------------- wordmix

@test
def wordmix_identities():
    src = rand_bytes(13)
    # 0 rounds: only the first word XORed into the last one (offset 12)
    expect = bytearray(src)
    expect[12] ^= src[0]
    assert m.wordmix(13, src, 0, 7, 1.5) == bytes(expect)
    src16 = rand_bytes(16)
    expect = bytearray(src16)
    for k in range(4):
        expect[12 + k] ^= src16[k]
    assert m.wordmix(16, src16, 0, 7, 1.5) == bytes(expect)
    f = lambda fac: m.wordmix(13, src, 2, 7, fac)
    assert f(12.0) == f(3.0) == f(-0.5)        # 19 steps
    assert f(1.5) == f(1.4)                    # 19 div 2 = 18 div 2 = 9
    assert f(1.5) != f(1.6)                    # 20 div 2 = 10
    assert f(0.1) == f(0.0)                    # no walks
    assert f(0.1) != f(1.5)
    assert len(f(1.5)) == 13
    # padded length below 8 is refused
    assert m.wordmix(4, src, 1, 7, 1.5) is None
    assert m.wordmix(1, src, 1, 7, 1.5) is None
    assert m.wordmix(5, src, 1, 7, 1.5) is not None


@test
def flight_kernel_identities():
    src = rand_bytes(24)
    k = lambda fac: m.flight_kernel(24, src, 1, fac)
    assert k(-1.0) == k(3.0) == k(11.0)
    assert k(10.0) != k(3.0)
    assert k(0.0) != src
    assert m.flight_kernel_rounds(24, src, 1, 1, 1.5) == k(1.5)
    assert m.flight_kernel_rounds(24, src, 0, 1, 1.5) == src[:24]
    assert m.flight_kernel_rounds(3, src, 1, 1, 1.5) is None
    assert m.flight_kernel_rounds(4, src, 1, 1, 1.5) is None
    assert m.flight_kernel(4, src, 1, 1.5) is None


# --------------------------------------------------------------- developments

@test
def block_developments():
    src = rand_bytes(29)
    for dev in (m.develop_a, m.develop_b, m.develop_c, m.develop_d):
        assert dev(src, 29, 0) == bytes(29)
        assert dev(src, 1, 2) is None
        out = dev(src, 29, 2)
        assert out is not None and out != bytes(29)
    # develop_e with rounds 0
    expect = xor(m.chain(src, 17, 11), m.chain(src, 19, 7))
    assert m.develop_e(src, 29, 0) == expect
    assert m.develop_e2(src, 29, 0) == expect
    assert m.develop_e(src, 29, 2) != m.develop_e2(src, 29, 2)
    assert m.develop_e(src, 1, 2) is None
    # develop_x with rounds 0: XOR of the chained copies
    for p in (2, 5, 128):
        expect = bytes(29)
        for i in range(p):
            expect = xor(expect, m.chain(src, i + 3, i + 1))
        assert m.develop_x(src, 29, 0, p) == expect
    assert m.develop_x(src, 29, 2, 1) is None
    assert m.develop_x(src, 29, 2, 129) is None
    assert m.develop_x(src, 1, 2, 2) is None
    assert m.develop_x(src, 29, 2, 128) is not None


@test
def keyed_block_developments():
    buf = rand_bytes(5)
    key = rand_bytes(3)
    k = key + bytes([key[0] ^ 3, key[1] ^ 4])
    assert m.k_develop_b(buf, 5, key, 3, 2) == m.develop_b(xor(k, buf), 5, 2)
    key = rand_bytes(5)
    k = m.bytmix(5, key)
    assert m.k_develop_b(buf, 5, key, 5, 2) == m.develop_b(xor(k, buf), 5, 2)
    # kdevelop_b_f3: 8 keyed bytes then 8..19
    buf = rand_bytes(8)
    key = rand_bytes(3)
    w = bytes((buf[i] + key[i % 3]) & 0xFF for i in range(8)) + \
        bytes(range(8, 20))
    assert m.kdevelop_b_f3(8, buf, 0, b"", 2, 20, 3, key) == \
        m.develop_b(w, 20, 2)[:8]
    data = rand_bytes(7)
    w = w[:8] + data + bytes(range(15, 20))
    assert m.kdevelop_b_f3(8, buf, 7, data, 2, 20, 3, key) == \
        m.develop_b(w, 20, 2)[3:11]
    assert m.kdevelop_b_f3(8, buf, 0, b"", 2, 20, 0, key) == \
        m.develop_b(buf + bytes(range(8, 20)), 20, 2)[:8]
    src = rand_bytes(8)
    rep = (src[:3] * 3)[:8]
    assert m.develop_b_malloc(3, src, 4, 8) == m.develop_b(rep, 8, 4)
    assert m.develop_b_malloc(8, src, 4, 3) == m.develop_b(src, 8, 4)[:3]
    assert m.develop_x_malloc(3, src, 4, 5, 8) == m.develop_x(rep, 8, 4, 5)


@test
def flight_developments():
    src = rand_bytes(6)
    # len 6: kernel over 8 bytes, the first 6 XORed back
    out = m.dev_flight_fixed(src, 6, 1)
    k = m.flight_kernel(8, src + b"\0\0", 1, 1.5)
    assert out == xor(src, k[:6])
    assert m.dev_flight_fixed(src, 0, 1) is None
    assert m.dev_flight_fixed(src, 3, 1) is None     # padded below 8
    src = rand_bytes(32)
    assert m.dev_flightx(src, 32, 1, 1.5) != m.dev_flight_fixed(src, 32, 1)
    assert m.dev_flightx(src, 32, 1, 1.5) == xor(
        src, m.wordmix(32, m.flight_kernel(32, src, 1, 1.5), 1, 1, 1.5))
    assert m.dev_flight(src, 1, 1) is None
    assert m.dev_flight(src, 2, 1) is not None
    assert m.dev_longblock(src, 1, 1) is None
    assert m.dev_longblock(src, 3, 1) is not None
    assert m.dev_longblock(src, 32, 255) == xor(
        m.longblock_kernel(32, src, 255), m.longblock_kernel(32, src, 256))
    blk = rand_bytes(1024)
    assert m.dev_flight_1k(blk) == xor(blk, m.flight_kernel(1024, blk, 1,
                                                            1.5))


@test
def lane_developments():
    src = rand_bytes(23)
    assert m.develop_l(src, 23, 0) == bytes(23)
    assert m.develop_l(src, 1, 2) is None
    assert m.develop_ls(src, 23, 2, 2, 1, 1) == m.develop_ls(src, 23, 2, 3, 1,
                                                             1)
    base = m.develop_ls(src, 23, 2, 2, 13, 3)
    assert m.develop_ln(src, 23, 2, 1, 13, 3) == base
    assert m.develop_ln(src, 23, 2, 2, 13, 3) == base
    assert m.develop_ln(src, 23, 2, 3, 13, 3) != base
    # start and step are used modulo 256
    assert m.develop_ls(src, 23, 2, 2, 256 + 13, 256 + 3) == base
    # lanes 5: the first pair and one additive lane
    s0 = 1
    a1 = m.bytadd(23, m.chain(src, s0 + 1, 1 + 1), 2, s0 + 1, 2)
    assert m.develop_ls(src, 23, 2, 5, 1, 1) == xor(
        m.develop_ls(src, 23, 2, 2, 1, 1), a1)
    b1 = m.bytmult(23, m.chain(m.chain(src, 2, 2), 2, 2), 2, s0 + 1 + 6, 2)
    assert m.develop_ls(src, 23, 2, 4, 1, 1) == xor(
        m.develop_ls(src, 23, 2, 2, 1, 1), xor(a1, b1))
    for dev in (m.develop_ls, m.develop_ln):
        assert dev(src, 1, 2, 3, 1, 1) is None
    # frames
    assert m.co_develop_l(src, 10, b"", 0, 2) == m.develop_l(src, 10, 2)
    j = m.develop_l(src[:10] + src[10:17], 17, 2)[:10]
    assert m.co_develop_l(src, 10, src[10:], 7, 2) == j
    rep = (src[:3] * 3)[:8]
    assert m.develop_l_malloc(3, src, 2, 8) == m.develop_l(rep, 8, 2)
    assert m.develop_l_malloc(8, src, 2, 3) == m.develop_l(src, 8, 2)[:3]


@test
def develop_o_and_x_f5():
    src = rand_bytes(21)
    for dev in (lambda p: m.develop_o(src, 21, 0, p, 0),
                lambda p: m.develop_x_f5(src, 21, 0, p)):
        for p in (2, 3, 128):
            expect = bytes(21)
            for i in range(p):
                expect = xor(expect, m.chain(src, i + 3, i + 1))
            assert dev(p) == expect
        assert dev(1) is None and dev(129) is None
    assert m.develop_o(src, 1, 2, 2, 0) is None
    assert m.develop_x_f5(src, 1, 2, 2) is None
    o = lambda q: m.develop_o(src, 21, 2, 3, q)
    assert o(256) == o(0)
    assert o(257) == o(1)
    assert o(2) == o(3)
    assert len({o(0), o(1), o(2)}) == 3
    # p 2, q 0 spelled out
    l0 = m.bytrot(21, m.bytadd(21, m.chain(src, 3, 1), 2, 0, 3), 2)
    l1 = m.bytrot(21, m.bytadd(21, m.chain(src, 4, 2), 2, 1, 3), 2)
    assert m.develop_o(src, 21, 2, 2, 0) == xor(l0, l1)
    rep = (src[:3] * 3)[:8]
    assert m.develop_o_malloc(3, src, 2, 5, 8, 2) == \
        m.develop_o(rep, 8, 2, 5, 2)
    assert m.develop_o_malloc(8, src, 2, 5, 3, 2) == \
        m.develop_o(src, 8, 2, 5, 2)[:3]


@test
def ln2():
    src = rand_bytes(19)
    assert m.develop_ln2(src, 19, 2, 0, 1, 1) is None
    assert m.develop_ln2(src, 1, 2, 2, 1, 1) is None
    lane0 = m.chain(src, 1, 1)
    assert m.develop_ln2(src, 19, 2, 1, 1, 1) == \
        m.bytmult(19, lane0, 2, 7, 2)
    lane1 = m.chain(lane0, 2, 2)
    assert m.develop_ln2(src, 19, 2, 2, 1, 1) == xor(
        m.bytmult(19, lane0, 2, 7, 2), m.bytadd(19, lane1, 2, 1, 2))
    assert m.develop_ln2_mt(src, 19, 2, 3, 11, 3) == \
        m.develop_ln2(src, 19, 2, 3, 11, 3)
    # joint frame
    assert m.co_develop_ln2(src, 0, src, 3, 2, 3, 1) is None
    assert m.co_develop_ln2(src, 5, src, -1, 2, 3, 1) is None
    assert m.co_develop_ln2(src, 10, b"", 0, 2, 3, 1) == \
        m.develop_ln2(src, 10, 2, 3, 1, 1)
    assert m.co_develop_ln2(src, 10, src[10:], 9, 2, 3, 1) == \
        m.develop_ln2(src, 19, 2, 3, 1, 1)[:10]


# --------------------------------------------------------------- k_develop_f4

@test
def k_develop_f4_selection():
    buf = rand_bytes(16)
    key = rand_bytes(5)
    data = rand_bytes(9)
    for alg in range(17):
        out = m.k_develop_f4(16, buf, 5, key, 9, data, 2, alg)
        assert out is not None and len(out) == 16, alg
    for alg in (17, 20, -1, 1001):
        assert m.k_develop_f4(16, buf, 5, key, 9, data, 2, alg) is None
    same = lambda x, y: m.k_develop_f4(16, buf, 5, key, 9, data, 2, x) == \
        m.k_develop_f4(16, buf, 5, key, 9, data, 2, y)
    assert same(7, 8)
    assert same(9, 12)
    assert same(10, 13)
    assert same(11, 14)
    assert not same(10, 11)
    # 15 and 16 ignore rounds
    for alg in (15, 16):
        outs = {m.k_develop_f4(16, buf, 5, key, 9, data, r, alg)
                for r in (-5, 0, 1, 2, 7)}
        assert len(outs) == 1, alg
    # no key is a zero key
    for alg in (0, 4, 9, 15):
        a = m.k_develop_f4(16, buf, 0, key, 9, data, 2, alg)
        assert a == m.k_develop_f4(16, buf, 3, None, 9, data, 2, alg)
        assert a == m.k_develop_f4(16, buf, 5, bytes(5), 9, data, 2, alg)
    # a short key repeats from its first byte
    w = bytes(buf[i] ^ key[i % 5] for i in range(16))
    assert m.k_develop_f4(16, buf, 5, key, 0, b"", 2, 9) == \
        m.develop_ln(w, 16, 2, 3, 1, 1)


@test
def k_develop_f4_ranges():
    buf = rand_bytes(16)
    key = rand_bytes(4)
    w = bytes(buf[i] ^ key[i % 4] for i in range(16))
    data = rand_bytes(7)
    # head-only algorithms: developed head bytes h..len-1, then data[:h]
    heads = {0: lambda b: m.develop_e(b, 16, 2),
             1: lambda b: m.develop_x_f5(b, 16, 2, 5),
             2: lambda b: m.develop_x(b, 16, 2, 2),
             3: lambda b: m.develop_x(b, 16, 2, 5)}
    for alg, dev in heads.items():
        expect = dev(w)[3:] + data[:3]
        assert m.k_develop_f4(16, buf, 4, key, 7, data, 2, alg) == expect
    # h >= len: the result is data[h-len .. h)
    big = rand_bytes(40)
    for alg in range(4):
        assert m.k_develop_f4(16, buf, 4, key, 40, big, 2, alg) == big[4:20]
    # datalen 0: first len bytes of the developed block
    assert m.k_develop_f4(16, buf, 4, key, 0, b"", 2, 11) == \
        m.develop_ln2(w, 16, 2, 2, 1, 1)
    # two windows: len 64, datalen 16 -> bytes 0..63 then 16..79, result 8..71
    buf = rand_bytes(64)
    data = rand_bytes(16)
    blk = bytearray(buf + data)
    blk[0:64] = m.develop_o(bytes(blk[0:64]), 64, 1, 2, 0)
    blk[16:80] = m.develop_o(bytes(blk[16:80]), 64, 1, 2, 0)
    assert m.k_develop_f4(64, buf, 0, None, 16, data, 1, 4) == \
        bytes(blk[8:72])
    # len 64, datalen 64: n = 128 developed whole
    data = rand_bytes(64)
    whole = m.develop_o(buf + data, 128, 1, 2, 0)
    assert m.k_develop_f4(64, buf, 0, None, 64, data, 1, 4) == whole[32:96]
    # len 64, datalen 100: whole 164
    data = rand_bytes(100)
    whole = m.develop_o(buf + data, 164, 1, 2, 0)
    assert m.k_develop_f4(64, buf, 0, None, 100, data, 1, 4) == \
        whole[50:114]
    # algorithm 6 in two windows too (len 8, datalen 3)
    buf = rand_bytes(8)
    data = rand_bytes(3)
    blk = bytearray(buf + data)
    blk[0:8] = m.develop_l(bytes(blk[0:8]), 8, 2)
    blk[3:11] = m.develop_l(bytes(blk[3:11]), 8, 2)
    assert m.k_develop_f4(8, buf, 0, None, 3, data, 2, 6) == bytes(blk[1:9])
    # a failed development (whole block of 1 byte) is a failure
    assert m.k_develop_f4(1, b"\x01", 0, None, 0, b"", 2, 9) is None
    assert m.k_develop_f4(1, b"\x01", 0, None, 0, b"", 2, 16) is None


# --------------------------------------------------------------- Feistel

FEISTEL_ALGOS = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 16, 18, 19,
                 20]


@test
def feistel_round_trip():
    key = rand_bytes(7)
    data = rand_bytes(5)
    for alg in FEISTEL_ALGOS:
        src = rand_bytes(16)
        fwd = m.dofeistel(16, 5, src, data, 3, 2, 7, key, alg)
        assert fwd is not None and fwd != src, alg
        assert m.dofeistel(16, 5, fwd, data, -3, 2, 7, key, alg) == src, alg
    src = rand_bytes(24)
    fwd = m.dofeistel(24, 5, src, data, 4, 1, 7, key, "Zozud_lc")
    assert m.dofeistel(24, 5, fwd, data, 252, 1, 7, key, "Zozud_lc") == src
    assert m.dofeistel(24, 5, fwd, data, -4, 1, 7, key, 9) == src
    assert fwd == m.dofeistel(24, 5, src, data, 4, 1, 7, key, 9)
    # 2-byte block: halves of one byte (algorithm 18 pads to 20 bytes)
    two = m.dofeistel(2, 0, b"\x01\x02", b"", 2, 2, 0, None, 18)
    assert m.dofeistel(2, 0, two, b"", -2, 2, 0, None, 18) == b"\x01\x02"


@test
def feistel_edges():
    key = rand_bytes(7)
    src = rand_bytes(16)
    d1, d2 = rand_bytes(6), rand_bytes(6)
    # algorithm 6 ignores data
    assert m.dofeistel(16, 6, src, d1, 2, 2, 7, key, 6) == \
        m.dofeistel(16, 6, src, d2, 2, 2, 7, key, 6)
    assert m.dofeistel(16, 6, src, d1, 2, 2, 7, key, 9) != \
        m.dofeistel(16, 6, src, d2, 2, 2, 7, key, 9)
    # 20 develops like 9, 13 like 10
    assert m.dofeistel(16, 6, src, d1, 2, 2, 7, key, 20) == \
        m.dofeistel(16, 6, src, d1, 2, 2, 7, key, "Zozud_lc")
    assert m.dofeistel(16, 6, src, d1, 2, 2, 7, key, 13) == \
        m.dofeistel(16, 6, src, d1, 2, 2, 7, key, 10)
    # refused algorithms and names
    for alg in (12, 14, 17, 21, "threefish", "aes", "Zozud_b", ""):
        assert m.dofeistel(16, 6, src, d1, 2, 2, 7, key, alg) is None, alg
    # lengths
    assert m.dofeistel(1, 0, src, b"", 2, 2, 0, None, 9) is None
    assert m.dofeistel(7, 0, src, b"", 2, 2, 0, None, 9) is None
    # rounds 0, 256 and -256 copy in to out
    for r in (0, 256, -256, 512):
        assert m.dofeistel(16, 0, src, b"", r, 2, 0, None, 9) == src, r
    # one forward round: R followed by L xor F(R)
    F = m.k_develop_f4(8, src[8:], 7, key, 6, d1, 2, 9)
    assert m.dofeistel(16, 6, src, d1, 1, 2, 7, key, 9) == \
        src[8:] + xor(src[:8], F)
    # round function of algorithm 18 with rounds 0 is all zeros
    assert m.roundfun(8, 0, src, b"", 0, 0, None, 18) == bytes(8)
    assert m.roundfun(8, 0, src, b"", 2, 0, None, "nonesuch") is None


def main():
    failed = 0
    for t in TESTS:
        try:
            t()
            print("ok   ", t.__name__)
        except Exception:
            failed += 1
            print("FAIL ", t.__name__)
            traceback.print_exc()
    print("%d passed, %d failed" % (len(TESTS) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
