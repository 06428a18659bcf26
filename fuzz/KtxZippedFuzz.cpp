// Arbitrary bytes read as a zipped KTX file (a gzip stream of a count and a KTX file).

#include "KtxFuzzCommon.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return zid::fuzzing::fuzzKtxFile(data, size, "input.zktx");
}
