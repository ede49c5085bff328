#include "mail/PartContent.h"

#include <limits>

namespace mail {

namespace {

// The parser takes the line end before a boundary for CR LF even where that line ends in a lone LF,
// and so leaves the last byte of the content out: the "end" of uuencode reads "en", the last base64
// character is lost. The content with that byte when the two bytes after it are such a byte and LF;
// otherwise the content as it is (a reference of the caller's).
GMimeStream* WithLastByte(GMimeStream* raw) {
    const gint64 start = g_mime_stream_reset(raw) == 0 ? g_mime_stream_tell(raw) : -1;
    const gint64 end = start < 0 ? -1 : start + g_mime_stream_length(raw);
    GMimeStream* after = end < start ? nullptr : g_mime_stream_substream(raw, end, end + 2);
    char two[2];
    const bool lost = after && g_mime_stream_read(after, two, 2) == 2 && two[0] != '\r' && two[1] == '\n';
    if (after)
        g_object_unref(after);
    GMimeStream* content = lost ? g_mime_stream_substream(raw, start, end + 1) : nullptr;
    return content ? content : GMIME_STREAM(g_object_ref(raw));
}

} // namespace

qint64 ContentEnd(GMimePart* part) {
    GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
    GMimeStream* raw = wrapper ? g_mime_data_wrapper_get_stream(wrapper) : nullptr;
    if (!raw || g_mime_stream_reset(raw) != 0)
        return std::numeric_limits<qint64>::max();
    return g_mime_stream_tell(raw) + g_mime_stream_length(raw);
}

PartContent::PartContent(GMimePart* part) {
    GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
    GMimeStream* raw = wrapper ? g_mime_data_wrapper_get_stream(wrapper) : nullptr;
    if (!raw)
        return;
    const GMimeContentEncoding encoding = g_mime_data_wrapper_get_encoding(wrapper);
    GMimeStream* content = WithLastByte(raw);
    const gint64 length = g_mime_stream_length(content);
    estimate_ = length <= 0 ? 0 : encoding == GMIME_CONTENT_ENCODING_BASE64 ? length / 4 * 3 + 3 : length;
    stream_ = g_mime_stream_filter_new(content);
    g_object_unref(content);
    if (encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE) {
        GMimeFilter* decode = g_mime_filter_basic_new(encoding, FALSE);
        g_mime_stream_filter_add(GMIME_STREAM_FILTER(stream_), decode);
        g_object_unref(decode);
    } else if (encoding == GMIME_CONTENT_ENCODING_BASE64) {
        decoder_.emplace(TransferDecoder::Base64);
    } else if (encoding == GMIME_CONTENT_ENCODING_UUENCODE) {
        decoder_.emplace(TransferDecoder::Uuencode);
    }
}

PartContent::~PartContent() {
    if (stream_)
        g_object_unref(stream_);
}

QByteArray PartContent::Next() {
    if (!stream_ || ended_)
        return {};
    QByteArray piece(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = g_mime_stream_read(stream_, piece.data(), size_t(piece.size()));
        if (n > 0 && !decoder_) {
            piece.truncate(n);
            return piece;
        }
        QByteArray decoded;
        if (n > 0) {
            decoder_->Feed(QByteArrayView(piece.constData(), n), &decoded);
        } else if (n < 0 || g_mime_stream_eos(stream_)) {
            ended_ = true;
            readFailed_ = n < 0;
            if (decoder_)
                decoder_->Finish(&decoded);
        }
        if (!decoded.isEmpty() || ended_)
            return decoded;
    }
}

void PartContent::Rewind() {
    if (stream_)
        g_mime_stream_reset(stream_);
    if (decoder_)
        decoder_->Reset();
    ended_ = readFailed_ = false;
}

QByteArray PartContent::All() {
    QByteArray all;
    all.reserve(qsizetype(qMin<gint64>(estimate_, kMaxMessageFileBytes)));
    Rewind();
    for (QByteArray piece = Next(); !piece.isEmpty(); piece = Next())
        all += piece;
    return all;
}

} // namespace mail
