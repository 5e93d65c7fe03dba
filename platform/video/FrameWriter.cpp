// FFmpeg behind the frame writer: muxer, encoder and pixel conversion from B, G, R, x rows.
#include "platform/video/FrameWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cstring>

namespace Video {

namespace {

// The encoders a four-character code stands for.
struct CodecChoice {
    // Compared whole with strcmp, so shorter codes need their padding: "GIF " matches and "GIF"
    // does not.
    const char* fourcc;
    AVCodecID id;
    // Used for the encoder, the frame buffer and the conversion target alike, so it must be a
    // format that the encoder accepts.
    AVPixelFormat pixFmt;
    bool evenSize; // chroma subsampled by two: odd sizes are cropped
    uint32_t tag;  // tag written in the container; 0 keeps the muxer's own
};

const CodecChoice kCodecs[] = {
    {"XVID", AV_CODEC_ID_MPEG4, AV_PIX_FMT_YUV420P, true, MKTAG('X', 'V', 'I', 'D')},
    // Uncompressed rows carry the plain bitmap tag (0), which tells readers their order.
    {"DIB ", AV_CODEC_ID_RAWVIDEO, AV_PIX_FMT_BGR24, false, 0},
    {"wmv2", AV_CODEC_ID_WMV2, AV_PIX_FMT_YUV420P, true, 0},
    // Stills: a one-frame GIF in the 3-3-2 colour cube the encoder takes without a palette pass.
    {"GIF ", AV_CODEC_ID_GIF, AV_PIX_FMT_RGB8, false, 0},
};

std::string AvErr(int err)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

} // namespace

// Holds the FFmpeg objects of one output file. All pointers but stream are owned here; the stream
// belongs to fmt and goes with it.
struct CFrameWriter::Impl {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* enc = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* pkt = nullptr;
    SwsContext* sws = nullptr;
    // A trailer may only be written after a header, so Close checks this first.
    bool headerWritten = false;
    int width = 0, height = 0;
    std::string error = "Success";

    // Returns false so that callers can report and leave in one statement. An err of 0 means there
    // is no FFmpeg code to add to the text.
    bool Fail(const std::string& what, int err)
    {
        error = err ? what + ": " + AvErr(err) : what;
        return false;
    }
    // Works at any stage of a half-finished AddStream, because each of these calls accepts null.
    // The container itself stays open.
    void DropStream()
    {
        sws_freeContext(sws);
        // sws_freeContext takes the pointer by value, so it must be cleared by hand; the other
        // calls clear theirs.
        sws = nullptr;
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&enc);
        stream = nullptr;
        width = height = 0;
    }
    // Sends one frame (or the flush request, null) and writes every packet the encoder returns.
    bool Encode(AVFrame* f)
    {
        int r = avcodec_send_frame(enc, f);
        if (r < 0)
            return Fail("Cannot encode frame", r);
        // One frame can yield no packet or several. Emptying the encoder each time leaves it ready
        // to accept the next frame.
        for (;;) {
            r = avcodec_receive_packet(enc, pkt);
            // Both are normal ends: EAGAIN means the encoder needs another frame, EOF that a flush
            // has handed out everything.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return Fail("Cannot encode frame", r);
            // The muxer may have changed the stream's time base when the header was written. With
            // 40 ms ticks and a stream base of 1/1000, a pts of 3 becomes 120.
            av_packet_rescale_ts(pkt, enc->time_base, stream->time_base);
            pkt->stream_index = stream->index;
            // Takes over the packet's data and leaves pkt blank, so it can be reused without an
            // unref.
            r = av_interleaved_write_frame(fmt, pkt);
            if (r < 0)
                return Fail("Cannot write frame", r);
        }
    }
};

CFrameWriter::CFrameWriter() : d(std::make_unique<Impl>()) {}

CFrameWriter::~CFrameWriter()
{
    Close();
}

bool CFrameWriter::Open(const std::string& path, const char* container)
{
    // Finishes a file that is still open, trailer included, before its context is replaced.
    Close();
    // With a null container name, FFmpeg picks the format from the file name.
    int r = avformat_alloc_output_context2(&d->fmt, nullptr, container, path.c_str());
    if (r < 0 || !d->fmt)
        return d->Fail("Cannot create the container", r);
    r = avio_open(&d->fmt->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (r < 0) {
        avformat_free_context(d->fmt);
        // IsOpen goes by this pointer, so it must not outlive the freed context.
        d->fmt = nullptr;
        return d->Fail("Cannot open file", r);
    }
    d->error = "Success";
    return true;
}

// Takes one stream per file and writes the header as its last step. Until that has succeeded, a
// failure drops whatever was set up so far.
bool CFrameWriter::AddStream(const char* fourcc, int width, int height, int msPerTick)
{
    if (!d->fmt)
        return d->Fail("File not open", 0);
    if (d->stream)
        return d->Fail("Stream exists", 0);
    const CodecChoice* choice = nullptr;
    for (const CodecChoice& c : kCodecs)
        if (std::strcmp(c.fourcc, fourcc) == 0)
            choice = &c;
    if (!choice)
        return d->Fail(std::string("Unknown codec ") + fourcc, 0);
    // Rounds down to even, so 641 becomes 640. This comes before the size check, so a width of 1
    // becomes 0 and is refused.
    if (choice->evenSize) {
        width &= ~1;
        height &= ~1;
    }
    if (width <= 0 || height <= 0 || msPerTick <= 0)
        return d->Fail("Bad frame size", 0);
    const AVCodec* codec = avcodec_find_encoder(choice->id);
    if (!codec)
        return d->Fail(std::string("No encoder for ") + fourcc, 0);

    d->enc = avcodec_alloc_context3(codec);
    d->frame = av_frame_alloc();
    d->pkt = av_packet_alloc();
    if (!d->enc || !d->frame || !d->pkt) {
        d->DropStream();
        return d->Fail("Out of memory", AVERROR(ENOMEM));
    }
    d->enc->width = width;
    d->enc->height = height;
    d->enc->pix_fmt = choice->pixFmt;
    // One tick of pts lasts msPerTick milliseconds: 40 gives 40/1000 s, or 25 frames a second.
    d->enc->time_base = AVRational{msPerTick, 1000};
    d->enc->framerate = AVRational{1000, msPerTick};
    d->enc->gop_size = 25;
    // Screen content: a fixed small quantiser keeps text and fans sharp whatever the frame rate.
    d->enc->flags |= AV_CODEC_FLAG_QSCALE;
    d->enc->global_quality = FF_QP2LAMBDA * 2;
    // Widened before multiplying, so a large picture cannot overflow int.
    d->enc->bit_rate = int64_t(width) * height * 4;
    // Such containers keep the codec's setup data in their own header instead of in the packets.
    // The encoder must know this before it is opened.
    if (d->fmt->oformat->flags & AVFMT_GLOBALHEADER)
        d->enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = avcodec_open2(d->enc, codec, nullptr);
    if (r < 0) {
        d->DropStream();
        return d->Fail(std::string("Cannot open encoder ") + fourcc, r);
    }
    // The stream joins the container only once its encoder works, so a refused codec leaves no trace
    // and the next one can be tried.
    d->stream = avformat_new_stream(d->fmt, nullptr);
    if (!d->stream) {
        d->DropStream();
        return d->Fail("Out of memory", AVERROR(ENOMEM));
    }
    // Runs after avcodec_open2, because opening the encoder is what fills in its setup data.
    r = avcodec_parameters_from_context(d->stream->codecpar, d->enc);
    if (r < 0) {
        d->DropStream();
        return d->Fail("Cannot set stream parameters", r);
    }
    // Must follow the copy above, which overwrites the tag.
    d->stream->codecpar->codec_tag = choice->tag;
    d->stream->time_base = d->enc->time_base;
    // Format and size must be set before av_frame_get_buffer, which works out the planes from
    // them.
    d->frame->format = choice->pixFmt;
    d->frame->width = width;
    d->frame->height = height;
    r = av_frame_get_buffer(d->frame, 0);
    if (r < 0) {
        d->DropStream();
        return d->Fail("Cannot allocate frame", r);
    }
    // Source and target sizes are equal, so only the pixel format changes. The fourth byte of each
    // source pixel is ignored.
    d->sws = sws_getContext(width, height, AV_PIX_FMT_BGR0, width, height, choice->pixFmt, SWS_BICUBIC, nullptr,
                            nullptr, nullptr);
    if (!d->sws) {
        d->DropStream();
        return d->Fail("Cannot convert pixels", 0);
    }
    r = avformat_write_header(d->fmt, nullptr);
    if (r < 0) {
        d->DropStream();
        return d->Fail("Cannot write header", r);
    }
    d->headerWritten = true;
    // The size after cropping, which WriteFrame measures incoming pictures against.
    d->width = width;
    d->height = height;
    return true;
}

bool CFrameWriter::HasStream() const
{
    return d->stream != nullptr;
}
int CFrameWriter::StreamWidth() const
{
    return d->width;
}
int CFrameWriter::StreamHeight() const
{
    return d->height;
}
bool CFrameWriter::IsOpen() const
{
    return d->fmt != nullptr;
}
const std::string& CFrameWriter::LastError() const
{
    return d->error;
}

// Converts the picture into the one reused frame and encodes it. The pts counts ticks of the
// msPerTick given to AddStream, not milliseconds.
bool CFrameWriter::WriteFrame(const uint8_t* bgrx, int pitch, int width, int height, int64_t pts)
{
    if (!d->stream)
        return d->Fail("No stream", 0);
    // A larger picture is accepted, and its extra right columns and bottom rows are left out. For
    // a 640-wide stream the pitch must be at least 2560 bytes, which also rules out negative
    // pitches.
    if (!bgrx || width < d->width || height < d->height || pitch < 4 * d->width)
        return d->Fail("Frame smaller than the stream", 0);
    // The encoder may still hold a reference to the previous picture; in that case the frame gets
    // a new buffer instead of being overwritten.
    int r = av_frame_make_writable(d->frame);
    if (r < 0)
        return d->Fail("Cannot allocate frame", r);
    const uint8_t* src[4] = {bgrx, nullptr, nullptr, nullptr};
    const int srcStride[4] = {pitch, 0, 0, 0};
    sws_scale(d->sws, src, srcStride, 0, d->height, d->frame->data, d->frame->linesize);
    d->frame->pts = pts;
    return d->Encode(d->frame);
}

// The order matters: delayed packets, then the trailer, then the file handle, then the context.
// Does nothing when no file is open, so the destructor and Open can call it freely.
void CFrameWriter::Close()
{
    if (!d->fmt)
        return;
    // A null frame asks the encoder for the packets it still holds, which must reach the file
    // before the trailer.
    if (d->stream && d->enc)
        d->Encode(nullptr);
    if (d->headerWritten)
        av_write_trailer(d->fmt);
    d->DropStream();
    // The trailer is written through this handle, so it closes only afterwards, and
    // avformat_free_context would not close it.
    avio_closep(&d->fmt->pb);
    avformat_free_context(d->fmt);
    d->fmt = nullptr;
    d->headerWritten = false;
}

} // namespace Video
