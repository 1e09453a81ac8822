# The one build folder and options of the AddressSanitizer tests and the fuzz
# targets (sourced by test.sh and fuzz.sh): clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, libFuzzer's coverage in every library.
fuzz_build=build/asan
fuzz_build_options="-DQV_LINE_TABLES=ON -DQV_FUZZ=ON -DQV_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo"
