// Arbitrary bytes read as a plain KTX file.

#include "KtxFuzzCommon.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return zid::fuzzing::fuzzKtxFile(data, size, "input.ktx");
}
