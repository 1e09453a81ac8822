// A random pool in a private secrets folder, with messages printed, a file
// hash that tests can steer, and answers scripted by the test.
#pragma once
#include <fstream>
#include <set>
#include <sys/stat.h>

#include "files.h"
#include "random_pool_instance.h"
#include "randpool.h"
#include "rp_test_util.h"

namespace rptest {

// A stand-in for the file hash: the file's bytes repeated to n bytes; paths
// listed in `failing` (or unreadable files) fail.
struct TestHasher {
    std::set<std::string> failing;
    int calls = 0;
    bool operator()(longnumber& out, const wxString& path, uint32_t n) {
        ++calls;
        const std::string p(path.utf8_str());
        if (failing.count(p)) return false;
        std::string data;
        {
            std::ifstream f(p, std::ios::binary);
            if (!f) return false;
            data.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        }
        if (data.empty()) return false;
        Bytes b(n);
        for (uint32_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(data[i % data.size()] + i / data.size());
        out.set_bytes(b.data(), static_cast<int32_t>(n));
        return true;
    }
};

class PoolTest : public testing::Test {
protected:
    void SetUp() override {
        old_secrets_ = secrets_directory;
        dir_ = qvtest::fresh_dir("secrets");
        secrets_directory = wxString::FromUTF8(dir_.c_str());
        old_key_.copy_all(storage_key);
        storage_key.from_string_bytes("placeholder word");
        files_ = qvtest::fresh_dir("chosen");
    }
    void TearDown() override {
        secrets_directory = old_secrets_;
        storage_key.copy_all(old_key_);
    }

    // Installs the steerable hash on a pool.
    void use_test_hash(randpool& p) {
        p.set_file_hasher([this](longnumber& out, const wxString& path, uint32_t n) { return hasher_(out, path, n); });
    }

    std::string chosen_file(const std::string& name, const std::string& data) {
        const std::string p = files_ + "/" + name;
        qvtest::write_file(p, data);
        return p;
    }

    std::string pool_file() const { return dir_ + "/randpool.rnpl"; }

    // Primes a pool from a chosen file with scripted answers.
    void prime(randpool& p, const std::string& text = "typed") {
        use_test_hash(p);
        qv::script_path(wxString::FromUTF8(chosen_file("picture.jpg", "some picture bytes").c_str()));
        qv::script_input(1, wxString::FromUTF8(text.c_str()));
        ASSERT_TRUE(p.prime_pool());
        ASSERT_EQ(0, p.needs_priming());
    }

    static unsigned mode_of(const std::string& path) {
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) return 0;
        return st.st_mode & 0777;
    }

    Messages log_;
    TestHasher hasher_;
    std::string dir_, files_;

private:
    wxString old_secrets_;
    longnumber old_key_;
};

}  // namespace rptest
