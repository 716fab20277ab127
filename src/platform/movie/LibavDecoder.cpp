// The movie decoder on libavformat/libavcodec: the container is probed from the bytes,
// pictures are converted to X8R8G8B8 with libswscale, sound to the mixer's format with
// libswresample.
#include <memory>
#include <string>

#include "platform/movie/Movie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace plat {
namespace {

// Larger pictures than this are not a movie of this game; refusing them bounds the buffers.
constexpr int kMaxMovieSide = 2048;
// Packets in a row that fail to decode before the stream counts as broken.
constexpr int kMaxBadPackets = 200;
// Decoding steps Open may take to reach the first picture.
constexpr int kMaxPrimeSteps = 2000;

class LibavDecoder final : public MovieDecoder {
 public:
  ~LibavDecoder() override { Close(); }

  bool Open(const std::string& disk_path, bool with_audio) override {
    Close();
    // Broken files are an ordinary outcome here (the movie just does not play).
    av_log_set_level(AV_LOG_FATAL);
    // Only ever a file on disk: a name is not taken as a protocol, and a file cannot make
    // the demuxer open anything but files.
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", "file", 0);
    std::string url = "file:" + disk_path;
    int rc = avformat_open_input(&fmt_, url.c_str(), nullptr, &opts);
    av_dict_free(&opts);
    if (rc < 0) return false;
    if (avformat_find_stream_info(fmt_, nullptr) < 0) return Fail();
    vindex_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (vindex_ < 0) return Fail();
    if (!OpenCodec(vindex_, &vctx_)) return Fail();
    if (with_audio) {
      aindex_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_AUDIO, -1, vindex_, nullptr, 0);
      if (aindex_ >= 0 && (!OpenCodec(aindex_, &actx_) || !OpenResampler())) {
        // A sound track that cannot be decoded leaves the picture playing silent.
        avcodec_free_context(&actx_);
        swr_free(&swr_);
        aindex_ = -1;
        audio_done_ = true;
      }
    } else {
      aindex_ = -1;
    }
    start_ = fmt_->start_time != AV_NOPTS_VALUE ? static_cast<double>(fmt_->start_time) / AV_TIME_BASE : 0.0;
    AVStream* vs = fmt_->streams[vindex_];
    AVRational rate = av_guess_frame_rate(fmt_, vs, nullptr);
    info_.frameTime = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 0.0;
    if (info_.frameTime > 10.0) info_.frameTime = 0.0;
    info_.duration = fmt_->duration > 0 ? static_cast<double>(fmt_->duration) / AV_TIME_BASE : 0.0;
    info_.hasAudio = actx_ != nullptr;
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!packet_ || !frame_) return Fail();

    // The first picture proves the file decodes and gives the real picture size.
    for (int step = 0; step < kMaxPrimeSteps; ++step) {
      Result r = Decode(primed_video_, primed_audio_);
      if (r == Result::kVideo) {
        info_.width = primed_video_.width;
        info_.height = primed_video_.height;
        has_primed_ = true;
        return true;
      }
      if (r == Result::kAudio) {
        // Sound before the first picture is kept for the player.
        early_audio_.push_back(std::move(primed_audio_));
        continue;
      }
      return Fail();
    }
    return Fail();
  }

  const MovieStreamInfo& Info() const override { return info_; }

  Result Next(MovieVideoFrame& video, MovieAudioChunk& audio) override {
    if (!early_audio_.empty()) {
      audio = std::move(early_audio_.front());
      early_audio_.pop_front();
      return Result::kAudio;
    }
    if (has_primed_) {
      has_primed_ = false;
      video = std::move(primed_video_);
      return Result::kVideo;
    }
    return Decode(video, audio);
  }

  bool Seek(double seconds) override {
    if (!fmt_) return false;
    early_audio_.clear();
    has_primed_ = false;
    int64_t ts = static_cast<int64_t>((seconds + start_) * AV_TIME_BASE);
    bool ok = av_seek_frame(fmt_, -1, ts, AVSEEK_FLAG_BACKWARD) >= 0;
    if (!ok) {
      // Without a usable index the stream is read again from its first byte; the player
      // then drops what comes before the target.
      ok = av_seek_frame(fmt_, -1, 0, AVSEEK_FLAG_BYTE) >= 0 || avformat_seek_file(fmt_, -1, INT64_MIN, 0, 0, 0) >= 0;
    }
    if (vctx_) avcodec_flush_buffers(vctx_);
    if (actx_) avcodec_flush_buffers(actx_);
    draining_ = false;
    video_done_ = false;
    audio_done_ = actx_ == nullptr;
    // Pictures without a time stamp count on from the target.
    last_video_time_ = seconds - info_.frameTime;
    next_audio_time_ = seconds;
    bad_packets_ = 0;
    return ok;
  }

 private:
  bool Fail() {
    Close();
    return false;
  }

  void Close() {
    sws_freeContext(sws_);
    sws_ = nullptr;
    swr_free(&swr_);
    avcodec_free_context(&vctx_);
    avcodec_free_context(&actx_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    if (fmt_) avformat_close_input(&fmt_);
    vindex_ = aindex_ = -1;
    info_ = MovieStreamInfo{};
    early_audio_.clear();
    has_primed_ = false;
    draining_ = false;
    video_done_ = false;
    audio_done_ = true;
    bad_packets_ = 0;
  }

  bool OpenCodec(int index, AVCodecContext** out) {
    AVStream* st = fmt_->streams[index];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return false;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) return false;
    if (avcodec_parameters_to_context(ctx, st->codecpar) < 0 || avcodec_open2(ctx, codec, nullptr) < 0) {
      avcodec_free_context(&ctx);
      return false;
    }
    ctx->pkt_timebase = st->time_base;
    *out = ctx;
    if (index == aindex_) audio_done_ = false;
    return true;
  }

  bool OpenResampler() {
    AVChannelLayout out_layout;
    av_channel_layout_default(&out_layout, kMovieAudioChannels);
    AVChannelLayout in_layout;
    if (actx_->ch_layout.nb_channels > 0) {
      if (av_channel_layout_copy(&in_layout, &actx_->ch_layout) < 0) return false;
    } else {
      av_channel_layout_default(&in_layout, 2);
    }
    if (in_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
      int n = in_layout.nb_channels;
      av_channel_layout_uninit(&in_layout);
      av_channel_layout_default(&in_layout, n);
    }
    int rc = swr_alloc_set_opts2(&swr_, &out_layout, AV_SAMPLE_FMT_S16, kMovieAudioRate, &in_layout,
                                 actx_->sample_fmt, actx_->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in_layout);
    av_channel_layout_uninit(&out_layout);
    if (rc < 0 || !swr_ || actx_->sample_rate <= 0 || swr_init(swr_) < 0) return false;
    return true;
  }

  double FrameSeconds(AVStream* st, const AVFrame* f) const {
    int64_t pts = f->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) pts = f->pts;
    if (pts == AV_NOPTS_VALUE) return -1.0;
    return static_cast<double>(pts) * av_q2d(st->time_base) - start_;
  }

  bool ConvertVideo(MovieVideoFrame& out) {
    int w = frame_->width, h = frame_->height;
    if (w <= 0 || h <= 0 || w > kMaxMovieSide || h > kMaxMovieSide) return false;
    sws_ = sws_getCachedContext(sws_, w, h, static_cast<AVPixelFormat>(frame_->format), w, h, AV_PIX_FMT_BGRA,
                                SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws_) return false;
    out.width = w;
    out.height = h;
    out.pixels.resize(static_cast<size_t>(w) * h);
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(out.pixels.data()), nullptr, nullptr, nullptr};
    int dst_stride[4] = {w * 4, 0, 0, 0};
    if (sws_scale(sws_, frame_->data, frame_->linesize, 0, h, dst, dst_stride) != h) return false;
    // BGRA in memory is X8R8G8B8 read as little-endian words; the fourth byte is made opaque.
    for (uint32_t& p : out.pixels) p |= 0xFF000000u;
    double t = FrameSeconds(fmt_->streams[vindex_], frame_);
    if (t < 0.0) t = last_video_time_ + info_.frameTime;
    if (t < 0.0) t = 0.0;
    last_video_time_ = t;
    out.time = t;
    return true;
  }

  bool ConvertAudio(MovieAudioChunk& out) {
    int in = frame_->nb_samples;
    if (in <= 0) return false;
    int cap = swr_get_out_samples(swr_, in);
    if (cap <= 0) return false;
    out.samples.resize(static_cast<size_t>(cap) * kMovieAudioChannels);
    uint8_t* dst = reinterpret_cast<uint8_t*>(out.samples.data());
    int got = swr_convert(swr_, &dst, cap, const_cast<const uint8_t**>(frame_->extended_data), in);
    if (got <= 0) return false;
    out.samples.resize(static_cast<size_t>(got) * kMovieAudioChannels);
    double t = FrameSeconds(fmt_->streams[aindex_], frame_);
    if (t < 0.0) t = next_audio_time_;
    out.time = t;
    next_audio_time_ = t + static_cast<double>(got) / kMovieAudioRate;
    return true;
  }

  // Takes one decoded item from either codec; false when neither has one ready.
  bool Receive(MovieVideoFrame& video, MovieAudioChunk& audio, Result& r) {
    if (vctx_ && !video_done_) {
      int rc = avcodec_receive_frame(vctx_, frame_);
      if (rc == 0) {
        bool ok = ConvertVideo(video);
        av_frame_unref(frame_);
        if (ok) {
          bad_packets_ = 0;
          r = Result::kVideo;
          return true;
        }
        ++bad_packets_;
      } else if (rc == AVERROR_EOF) {
        video_done_ = true;
      } else if (rc != AVERROR(EAGAIN)) {
        ++bad_packets_;
      }
    }
    if (actx_ && !audio_done_) {
      int rc = avcodec_receive_frame(actx_, frame_);
      if (rc == 0) {
        bool ok = ConvertAudio(audio);
        av_frame_unref(frame_);
        if (ok) {
          r = Result::kAudio;
          return true;
        }
      } else if (rc == AVERROR_EOF) {
        audio_done_ = true;
      }
    }
    return false;
  }

  Result Decode(MovieVideoFrame& video, MovieAudioChunk& audio) {
    if (!fmt_) return Result::kError;
    for (;;) {
      Result r;
      if (Receive(video, audio, r)) return r;
      if (bad_packets_ > kMaxBadPackets) return Result::kError;
      if (draining_) {
        // The codecs give up what they still hold, then report their end.
        if ((video_done_ && audio_done_) || ++drain_spins_ > kMaxBadPackets) return Result::kEnd;
        continue;
      }
      int rc = av_read_frame(fmt_, packet_);
      if (rc < 0) {
        // The end of the file, or a read error there: what was read is played out.
        draining_ = true;
        drain_spins_ = 0;
        if (vctx_) avcodec_send_packet(vctx_, nullptr);
        if (actx_) avcodec_send_packet(actx_, nullptr);
        continue;
      }
      AVCodecContext* ctx = packet_->stream_index == vindex_   ? vctx_
                            : packet_->stream_index == aindex_ ? actx_
                                                                : nullptr;
      if (ctx && avcodec_send_packet(ctx, packet_) < 0 && ctx == vctx_) ++bad_packets_;
      av_packet_unref(packet_);
    }
  }

  AVFormatContext* fmt_ = nullptr;
  AVCodecContext* vctx_ = nullptr;
  AVCodecContext* actx_ = nullptr;
  SwsContext* sws_ = nullptr;
  SwrContext* swr_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  int vindex_ = -1, aindex_ = -1;
  double start_ = 0.0;
  double last_video_time_ = -1.0;
  double next_audio_time_ = 0.0;
  MovieStreamInfo info_;
  MovieVideoFrame primed_video_;
  MovieAudioChunk primed_audio_;
  std::deque<MovieAudioChunk> early_audio_;
  bool has_primed_ = false;
  bool draining_ = false;
  bool video_done_ = false;
  bool audio_done_ = true;
  int bad_packets_ = 0;
  int drain_spins_ = 0;
};

}  // namespace

std::unique_ptr<MovieDecoder> CreateLibavMovieDecoder() { return std::make_unique<LibavDecoder>(); }

}  // namespace plat
