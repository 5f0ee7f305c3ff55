// SPDX-License-Identifier: BSD-2-Clause
// The functions of libavformat and the libraries below it that the front end
// calls, loaded at run time from the libraries whose major versions the
// headers give: only reading a Matroska, MP4 or AVI file pays for loading
// them and the codec libraries they bring along. The packet functions live
// in libavcodec; nothing else of it is used, none of its codecs is opened.
#ifndef RO3DIZOREV_MEDIA_LIBAVFORMAT_FUNCTIONS_H
#define RO3DIZOREV_MEDIA_LIBAVFORMAT_FUNCTIONS_H

#include <string>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace media {

struct libavformat_functions {
    decltype(&::avformat_alloc_context) alloc_context;
    decltype(&::avformat_open_input) open_input;
    decltype(&::avformat_close_input) close_input;
    decltype(&::av_find_input_format) find_input_format;
    decltype(&::av_read_frame) read_frame;
    decltype(&::avformat_index_get_entries_count) index_entries;
    decltype(&::avio_alloc_context) avio_alloc_context;
    decltype(&::avio_context_free) avio_context_free;
    decltype(&::av_packet_alloc) packet_alloc;
    decltype(&::av_packet_free) packet_free;
    decltype(&::av_packet_unref) packet_unref;
    decltype(&::av_malloc) malloc;
    decltype(&::av_freep) freep;
    decltype(&::av_max_alloc) max_alloc;
    decltype(&::av_dict_get) dict_get;
    decltype(&::av_dict_set) dict_set;
    decltype(&::av_dict_free) dict_free;
    decltype(&::av_log_set_callback) log_set_callback;
    decltype(&::av_strerror) strerror;
};

// Loads the libraries on first use; null, with the reason in *why, when they
// cannot be loaded. Never unloaded.
const libavformat_functions* load_libavformat(std::string* why);

}  // namespace media

#endif
