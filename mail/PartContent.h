#pragma once
// A part's content with its transfer encoding undone, read piece by piece from the message file.
#include "mail/GMimeInclude.h"
#include "mail/MailCharsets.h"
#include "mail/TransferDecoding.h"

#include <optional>

namespace mail {

// The largest message file read; larger ones are refused.
inline constexpr qint64 kMaxMessageFileBytes = 256LL * 1024 * 1024;

// The offset in the message file where the part's content ends; the largest offset when it has none.
qint64 ContentEnd(GMimePart* part);

// Base64 and uuencode are undone here, so that content cut off before its end, or damaged, is told from
// whole content.
class PartContent : public ByteSource {
public:
    explicit PartContent(GMimePart* part);
    ~PartContent() override;
    PartContent(const PartContent&) = delete;
    PartContent& operator=(const PartContent&) = delete;

    QByteArray Next() override;
    void Rewind() override;
    // All of the content at once, in a buffer of about its size.
    QByteArray All();
    // Once read to the end: true when the content ended where its transfer encoding says it does and
    // was not damaged.
    bool Whole() const { return !stream_ || (ended_ && !readFailed_ && (!decoder_ || decoder_->Whole())); }

private:
    GMimeStream* stream_ = nullptr;
    std::optional<TransferDecoder> decoder_;
    gint64 estimate_ = 0;
    bool ended_ = false;
    bool readFailed_ = false;
};

} // namespace mail
