#pragma once
// The transfer encodings whose data can end early, undone piece by piece: base64 and uuencode. Each
// says at its end whether the data was whole, so a cut or damaged part is never taken for a whole one.
#include <QByteArray>
#include <QByteArrayView>

namespace mail {

class TransferDecoder {
public:
    enum Kind { Base64, Uuencode };
    explicit TransferDecoder(Kind kind) : kind_(kind) {}

    // Appends the bytes an encoded piece gives to out.
    void Feed(QByteArrayView encoded, QByteArray* out);
    // The end of the encoded data: what was held back goes to out.
    void Finish(QByteArray* out);
    // After Finish: true when the data ended where its encoding says it ends (base64 with no group cut to
    // one character, uuencode at its "end" line or its zero-length line) and was not damaged on the way.
    bool Whole() const { return whole_; }
    // Back to the state before the first piece.
    void Reset() { *this = TransferDecoder(kind_); }

private:
    void Base64Char(char c, QByteArray* out);
    void UuLine(QByteArrayView line, QByteArray* out);

    Kind kind_;
    bool whole_ = false;
    // base64: the bits of the group begun, how many characters it has, and whether a group was cut
    quint32 bits_ = 0;
    int count_ = 0;
    bool cut_ = false;
    // uuencode: where the reading is (AfterData: past the zero-length line), the start of the line
    // begun, whether the last line had no bytes, and what tells damage
    enum Phase { BeforeBegin, InData, AfterData, AfterEnd } phase_ = BeforeBegin;
    QByteArray line_;
    bool atZeroLine_ = false;
    // characters outside the alphabet, a second "begin", a line cut far short, data after the zero-length
    // line
    bool damaged_ = false;
    bool graves_ = false;    // zero bits are written as grave accents: no line can lose trailing blanks
    bool shortLine_ = false; // a line has fewer characters than its length asks for
};

} // namespace mail
