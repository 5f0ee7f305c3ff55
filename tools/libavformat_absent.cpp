// Builds without libavformat (the Windows tool, a system without its
// development files, or RO3DIZOREV_LIBAVFORMAT turned off): the containers it
// would read are refused by name.
#include "libavformat_demux.h"
#include "tool_error.h"

namespace tool {

std::string demux_through_libavformat(input_reader&, container_kind kind, demux_sink&)
{
    fail("", without_libavformat_refusal(kind));
}

}  // namespace tool
