// SPDX-License-Identifier: BSD-2-Clause
// Builds without libavformat (Windows, a system without its
// development files, or RO3DIZOREV_LIBAVFORMAT turned off): the containers it
// would read are refused by name.
#include "input/libavformat_demux.h"
#include "refusal.h"

namespace media {

std::string demux_through_libavformat(input_reader&, const container_type& type, const char*, demux_sink&)
{
    refuse(refusal_kind::not_read, without_libavformat_refusal(type));
}

}  // namespace media
