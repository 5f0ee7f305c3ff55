// SPDX-License-Identifier: BSD-2-Clause
// Matroska (and WebM), MP4 and QuickTime, and AVI files, read through
// libavformat. The library is loaded when such a file is read, so that
// every other input starts the program without the hundred or so libraries it
// brings along; it only demultiplexes: the packets of MPEG audio tracks (Layer
// I, II and III, so that a Layer III track is refused by name) go on as
// audio pieces, every other track is passed over. A build without
// libavformat refuses these files by name (libavformat_absent.cpp).
#ifndef RO3DIZOREV_MEDIA_LIBAVFORMAT_DEMUX_H
#define RO3DIZOREV_MEDIA_LIBAVFORMAT_DEMUX_H

#include <string>

#include "input/demux.h"
#include "input/input_reader.h"

namespace media {

// As demux(): every audio piece of the file's MPEG audio tracks to the sink,
// each track's in the order of its packets; `format` names libavformat's
// demuxer ("matroska", "mov", "avi"). Returns the container's name.
std::string demux_through_libavformat(input_reader& in, const container_type& type, const char* format,
                                      demux_sink& sink);

// The refusal of a build without libavformat: "a Matroska file: MPEG audio
// in Matroska is read by builds with libavformat".
std::string without_libavformat_refusal(const container_type& type);

}  // namespace media

#endif
