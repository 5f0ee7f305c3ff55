// Builds without libavformat (the Windows tool, a system without its
// development files, or RO3DIZOREV_LIBAVFORMAT turned off): the containers it
// would read are refused by name.
#include "input/libavformat_demux.h"
#include "refusal.h"

namespace media {

std::string demux_through_libavformat(input_reader&, container_kind kind, demux_sink&)
{
    refuse(without_libavformat_refusal(kind));
}

}  // namespace media
