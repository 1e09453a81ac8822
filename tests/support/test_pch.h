// The headers nearly every test program parses: compiled once into a
// precompiled header that the test programs share (tests/CMakeLists.txt).
// Parsing them was most of each test file's compile. Only headers that change
// with the system belong here: one of ours would rebuild every test on each
// edit.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <wx/filename.h>
#include <wx/string.h>
