// Reads one call per line from standard input and prints its outcome, so the
// one-way functions can be compared with an independent model.
//
// A line is a function name and its arguments separated by blanks. Byte
// strings are hexadecimal ("-" for an empty string or no key); numbers are
// decimal. For each call the driver prints one line
//     => <result> <hex of the output bytes>
// (output "-" when there is none). Messages the functions show are printed on
// their own lines before it; only lines starting with "=> " are results.
//
//   bytchain HEX step                 bytrot HEX rounds
//   bytadd|bytmult HEX rounds a b     bytmult_f HEX rounds a factor
//   bytadd_hop|bytadd_sum|bytmult_carry|bytperm HEX rounds
//   bytmix_add|bytmix_mul|bytmix HEX  bytmix_rounds HEX rounds
//   kbytmixx BUF DATA rounds minlen KEY          kbytmixx_xor DATA KEY
//   bytmixmalloc SRC rounds n         bytmixmalloc1 SRC n
//   wordmix HEX rounds a factor       flight_kernel HEX a factor
//   longblock_kernel HEX a            dev_flight|dev_flight_fixed|dev_longblock HEX a
//   dev_flightx HEX a factor          dev_flight_1k HEX
//   develop_a|b|c|d|e|e2 HEX rounds   develop_x HEX rounds paths
//   develop_x_f5 HEX rounds p         develop_o HEX rounds p q
//   develop_l HEX rounds              develop_ls|develop_ln HEX rounds lanes start step
//   develop_ln2|develop_ln2_mt HEX rounds lanes start step
//   k_develop_a|b|c|d HEX KEY rounds  kdevelop_b_f3 BUF SRC rounds minlen KEY
//   develop_b_malloc SRC rounds n     develop_x_malloc SRC rounds paths n
//   develop_o_malloc SRC rounds p n q develop_l_malloc SRC rounds n
//   co_develop_l BUF SRC rounds       co_develop_ls BUF SRC rounds lanes start
//   co_develop_ln2 BUF SRC rounds lanes start
//   k_develop_f4 BUF KEY DATA rounds algorithm [use_MC]
//   roundfun BUF DATA rounds KEY algorithm        (number or name)
//   dofeistel IN DATA rounds devrounds KEY algorithm   (number or name)
//   algo_number NAME
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <wx/init.h>

#include "bytes_util.h"
#include "oneway.h"
#include "program_values.h"
#include "thread_setting.h"

namespace {

using Bytes = std::vector<unsigned char>;

// "-" stands for an empty byte string both ways.
Bytes from_hex(const std::string& s) { return s == "-" ? Bytes() : qvtest::from_hex(s); }

std::string to_hex(const unsigned char* p, size_t n) { return n == 0 ? "-" : qvtest::hex(p, n); }

void result(long r, const Bytes& out) {
    std::fflush(stdout);
    std::printf("=> %ld %s\n", r, to_hex(out.data(), out.size()).c_str());
    std::fflush(stdout);
}

void result_block(unsigned char* p, int n) {
    std::fflush(stdout);
    if (!p) {
        std::printf("=> 0 -\n");
    } else {
        std::printf("=> 1 %s\n", to_hex(p, static_cast<size_t>(n)).c_str());
        std::free(p);
    }
    std::fflush(stdout);
}

bool is_number(const std::string& s) {
    return !s.empty() && (std::isdigit(static_cast<unsigned char>(s[0])) || (s[0] == '-' && s.size() > 1));
}

const unsigned char* ptr(const Bytes& b) { return b.empty() ? nullptr : b.data(); }
int len(const Bytes& b) { return static_cast<int>(b.size()); }

int handle(const std::string& line) {
    std::istringstream in(line);
    std::string f;
    if (!(in >> f)) return 0;
    auto hex = [&] { std::string s; in >> s; return from_hex(s); };
    auto num = [&] { long long v = 0; in >> v; return v; };
    auto real = [&] { double v = 0; in >> v; return v; };
    auto word = [&] { std::string s; in >> s; return s; };

    using SrcDst = int (*)(int, const unsigned char*, unsigned char*, int);
    using Dev = bool (*)(unsigned char*, int, int);
    using KDev = bool (*)(unsigned char*, int, const unsigned char*, int, int);
    const struct { const char* name; SrcDst fn; } src_dst[] = {
        {"bytadd_hop", bytadd_hop}, {"bytadd_sum", bytadd_sum}, {"bytmult_carry", bytmult_carry},
        {"bytperm", bytperm}, {"bytmix_rounds", bytmix_rounds}};
    const struct { const char* name; Dev fn; } devs[] = {
        {"develop_a", develop_a}, {"develop_b", develop_b}, {"develop_c", develop_c},
        {"develop_d", develop_d}, {"develop_e", develop_e}, {"develop_e2", develop_e2}};
    const struct { const char* name; KDev fn; } kdevs[] = {
        {"k_develop_a", k_develop_a}, {"k_develop_b", k_develop_b}, {"k_develop_c", k_develop_c},
        {"k_develop_d", k_develop_d}};

    for (const auto& e : src_dst)
        if (f == e.name) {
            Bytes b = hex();
            int rounds = static_cast<int>(num());
            Bytes out(b.size());
            int r = e.fn(len(b), b.data(), out.data(), rounds);
            result(r, out);
            return 1;
        }
    for (const auto& e : devs)
        if (f == e.name) {
            Bytes b = hex();
            int rounds = static_cast<int>(num());
            bool r = e.fn(b.data(), len(b), rounds);
            result(r, b);
            return 1;
        }
    for (const auto& e : kdevs)
        if (f == e.name) {
            Bytes b = hex(), key = hex();
            int rounds = static_cast<int>(num());
            bool r = e.fn(b.data(), len(b), ptr(key), len(key), rounds);
            result(r, b);
            return 1;
        }

    if (f == "bytchain") {
        Bytes b = hex();
        int r = bytchain(len(b), b.data(), static_cast<std::uint32_t>(num()));
        result(r, b);
    } else if (f == "bytrot") {
        Bytes b = hex();
        int r = bytrot(len(b), b.data(), static_cast<int>(num()));
        result(r, b);
    } else if (f == "bytadd" || f == "bytmult") {
        Bytes b = hex();
        int rounds = static_cast<int>(num());
        auto a = static_cast<std::uint32_t>(num());
        auto bb = static_cast<std::uint32_t>(num());
        Bytes out(b.size());
        int r = (f == "bytadd" ? bytadd : bytmult)(len(b), b.data(), out.data(), rounds, a, bb);
        result(r, out);
    } else if (f == "bytmult_f") {
        Bytes b = hex();
        int rounds = static_cast<int>(num());
        auto a = static_cast<std::uint32_t>(num());
        double fac = real();
        Bytes out(b.size());
        result(bytmult_f(len(b), b.data(), out.data(), rounds, a, fac), out);
    } else if (f == "bytmix_add" || f == "bytmix_mul" || f == "bytmix") {
        Bytes b = hex();
        Bytes out(b.size());
        auto fn = f == "bytmix_add" ? bytmix_add : f == "bytmix_mul" ? bytmix_mul : bytmix;
        result(fn(len(b), b.data(), out.data()), out);
    } else if (f == "kbytmixx") {
        Bytes b = hex(), data = hex();
        int rounds = static_cast<int>(num()), minlen = static_cast<int>(num());
        Bytes key = hex();
        Bytes out(b.size());
        result(kbytmixx(len(b), b.data(), out.data(), len(data), ptr(data), rounds, minlen, len(key), ptr(key)), out);
    } else if (f == "kbytmixx_xor") {
        Bytes data = hex(), key = hex();
        Bytes out(data.size());
        result(kbytmixx_xor(len(data), data.data(), out.data(), len(key), ptr(key)), out);
    } else if (f == "bytmixmalloc") {
        Bytes s = hex();
        int rounds = static_cast<int>(num()), n = static_cast<int>(num());
        result_block(bytmixmalloc(len(s), ptr(s), rounds, n), n);
    } else if (f == "bytmixmalloc1") {
        Bytes s = hex();
        int n = static_cast<int>(num());
        result_block(bytmixmalloc1(len(s), ptr(s), n), n);
    } else if (f == "wordmix") {
        Bytes b = hex();
        int rounds = static_cast<int>(num());
        auto a = static_cast<std::uint32_t>(num());
        double fac = real();
        Bytes out = b;
        result(wordmix(len(b), b.data(), out.data(), rounds, a, fac), out);
    } else if (f == "flight_kernel") {
        Bytes b = hex();
        auto a = static_cast<std::uint32_t>(num());
        double fac = real();
        Bytes out = b;
        result(flight_kernel(static_cast<std::uint32_t>(b.size()), b.data(), out.data(), a, fac), out);
    } else if (f == "longblock_kernel") {
        Bytes b = hex();
        auto a = static_cast<std::uint32_t>(num());
        Bytes out = b;
        result(longblock_kernel(static_cast<std::uint32_t>(b.size()), b.data(), out.data(), a), out);
    } else if (f == "dev_flight" || f == "dev_flight_fixed") {
        Bytes b = hex();
        auto a = static_cast<unsigned char>(num());
        result((f == "dev_flight" ? dev_flight : dev_flight_fixed)(b.data(), len(b), a), b);
    } else if (f == "dev_longblock") {
        Bytes b = hex();
        auto a = static_cast<unsigned char>(num());
        result(dev_longblock(b.data(), static_cast<std::uint32_t>(b.size()), a), b);
    } else if (f == "dev_flightx") {
        Bytes b = hex();
        auto a = static_cast<unsigned char>(num());
        auto fac = static_cast<float>(real());
        result(dev_flightx(b.data(), len(b), a, fac), b);
    } else if (f == "dev_flight_1k") {
        Bytes b = hex();
        b.resize(1024);
        dev_flight_1k(b.data());
        result(1, b);
    } else if (f == "develop_x" || f == "develop_x_f5") {
        Bytes b = hex();
        int rounds = static_cast<int>(num()), p = static_cast<int>(num());
        result((f == "develop_x" ? develop_x : develop_x_f5)(b.data(), len(b), rounds, p), b);
    } else if (f == "develop_o") {
        Bytes b = hex();
        int rounds = static_cast<int>(num()), p = static_cast<int>(num()), q = static_cast<int>(num());
        result(develop_o(b.data(), len(b), rounds, p, q), b);
    } else if (f == "develop_l") {
        Bytes b = hex();
        int rounds = static_cast<int>(num());
        result(develop_l(b.data(), len(b), rounds, nullptr), b);
    } else if (f == "develop_ls" || f == "develop_ln") {
        Bytes b = hex();
        int rounds = static_cast<int>(num()), lanes = static_cast<int>(num());
        int start = static_cast<int>(num()), step = static_cast<int>(num());
        result((f == "develop_ls" ? develop_ls : develop_ln)(b.data(), len(b), rounds, lanes, start, step), b);
    } else if (f == "develop_ln2" || f == "develop_ln2_mt") {
        Bytes b = hex();
        int rounds = static_cast<int>(num());
        auto lanes = static_cast<std::uint32_t>(num());
        int start = static_cast<int>(num());
        auto step = static_cast<unsigned char>(num());
        result((f == "develop_ln2" ? develop_ln2 : develop_ln2_mt)(b.data(), len(b), rounds, lanes, start, step), b);
    } else if (f == "kdevelop_b_f3") {
        Bytes b = hex(), src = hex();
        int rounds = static_cast<int>(num()), minlen = static_cast<int>(num());
        Bytes key = hex();
        result(kdevelop_b_f3(len(b), b.data(), len(src), ptr(src), rounds, minlen, len(key), ptr(key)), b);
    } else if (f == "develop_b_malloc" || f == "develop_l_malloc") {
        Bytes s = hex();
        int rounds = static_cast<int>(num()), n = static_cast<int>(num());
        result_block((f == "develop_b_malloc" ? develop_b_malloc : develop_l_malloc)(len(s), ptr(s), rounds, n), n);
    } else if (f == "develop_x_malloc") {
        Bytes s = hex();
        int rounds = static_cast<int>(num()), paths = static_cast<int>(num()), n = static_cast<int>(num());
        result_block(develop_x_malloc(len(s), ptr(s), rounds, paths, n), n);
    } else if (f == "develop_o_malloc") {
        Bytes s = hex();
        int rounds = static_cast<int>(num()), p = static_cast<int>(num()), n = static_cast<int>(num());
        int q = static_cast<int>(num());
        result_block(develop_o_malloc(len(s), ptr(s), rounds, p, n, q), n);
    } else if (f == "co_develop_l") {
        Bytes b = hex(), s = hex();
        int rounds = static_cast<int>(num());
        result(co_develop_l(b.data(), len(b), ptr(s), len(s), rounds), b);
    } else if (f == "co_develop_ls") {
        Bytes b = hex(), s = hex();
        int rounds = static_cast<int>(num()), lanes = static_cast<int>(num()), start = static_cast<int>(num());
        result(co_develop_ls(b.data(), len(b), ptr(s), len(s), rounds, lanes, start), b);
    } else if (f == "co_develop_ln2") {
        Bytes b = hex(), s = hex();
        int rounds = static_cast<int>(num()), lanes = static_cast<int>(num());
        auto start = static_cast<unsigned char>(num());
        result(co_develop_ln2(b.data(), len(b), ptr(s), len(s), rounds, lanes, start), b);
    } else if (f == "k_develop_f4") {
        Bytes b = hex(), key = hex(), data = hex();
        int rounds = static_cast<int>(num());
        auto algo = static_cast<unsigned>(num());
        std::string mc = word();
        if (!mc.empty()) {
            use_MC = std::stoi(mc);
            set_thread_setting(&use_MC);
        }
        result(k_develop_f4(len(b), b.data(), len(key), ptr(key), len(data), ptr(data), rounds, algo, nullptr), b);
    } else if (f == "roundfun") {
        Bytes b = hex(), data = hex();
        int rounds = static_cast<int>(num());
        Bytes key = hex();
        std::string algo = word();
        bool r = is_number(algo)
                     ? roundfun(len(b), len(data), b.data(), ptr(data), rounds, len(key), ptr(key),
                                static_cast<unsigned>(std::stoll(algo)))
                     : roundfun(len(b), len(data), b.data(), ptr(data), rounds, len(key), ptr(key), wxString(algo));
        result(r, b);
    } else if (f == "dofeistel") {
        Bytes b = hex(), data = hex();
        int rounds = static_cast<int>(num()), devrounds = static_cast<int>(num());
        Bytes key = hex();
        std::string algo = word();
        Bytes out = b;
        bool r = is_number(algo)
                     ? dofeistel(len(b), len(data), b.data(), out.data(), ptr(data), rounds, devrounds, len(key),
                                 ptr(key), std::stoi(algo))
                     : dofeistel(len(b), len(data), b.data(), out.data(), ptr(data), rounds, devrounds, len(key),
                                 ptr(key), wxString(algo));
        result(r, out);
    } else if (f == "algo_number") {
        std::string name = word();
        result(algo_number(wxString(name)), {});
    } else {
        std::printf("=> unknown %s\n", f.c_str());
        return 0;
    }
    return 1;
}

}  // namespace

int main() {
    wxInitializer init;
    gui_messages = 0;
    std::string line;
    while (std::getline(std::cin, line)) handle(line);
    return 0;
}
