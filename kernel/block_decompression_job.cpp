// The block-decompression job's body.
#include "kernel/block_decompression_job.h"

namespace KMT
{
void BlockDecompressionJob::Execute()
{
    ExecuteBlockDecompression(_block);
}
} // namespace KMT
