// SPDX-License-Identifier: BSD-2-Clause
// A demultiplexer object of a container's own, at work as a
// container_demuxer: held by the functions that feed and finish it.
#ifndef RO3DIZOREV_MEDIA_CONTAINER_DEMUXER_H
#define RO3DIZOREV_MEDIA_CONTAINER_DEMUXER_H

#include <memory>

#include "input/demux.h"

namespace media {

template <typename Demuxer>
container_demuxer demuxer_of(std::shared_ptr<Demuxer> d)
{
    container_demuxer c;
    c.feed = [d](const uint8_t* bytes, size_t size, uint64_t input_offset) { d->feed(bytes, size, input_offset); };
    c.finish = [d] { d->finish(); };
    return c;
}

}  // namespace media

#endif
