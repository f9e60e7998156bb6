#include "cam/generation3d/contourareasignature.h"

#include <algorithm>
#include <cstring>

#include <QCryptographicHash>
#include <QJsonDocument>

#include "geometry/breptext.h"
#include "geometry/shapecontent.h"
#include "geometry/strokes.h"

namespace cam {

namespace {

// The stream as fingerprints are made now: bodies by their geometry as a
// reload keeps it, zeros without their sign; as the build before made it:
// the same with every bit of the curves and surfaces (which a reload moves);
// or as earlier builds made it: bodies by their BRep text (which differs
// between copies of one body), doubles bit for bit.
enum class Format { Current, Exact, Earlier };

// Big-endian binary data-stream encodings written straight into the hash,
// so a 50 MB body is never copied into a second stream buffer.
class SignatureStream {
public:
    explicit SignatureStream(Format format)
        : format_(format)
    {
    }

    void writeUInt32(quint32 value)
    {
        const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
        hash_.addData(QByteArrayView(bytes, 4));
    }
    void writeInt32(qint32 value) { writeUInt32(static_cast<quint32>(value)); }
    void writeDouble(double value)
    {
        // A zero's sign does not survive the project file: -0 hashes as 0.
        if (value == 0.0 && format_ != Format::Earlier)
            value = 0.0;
        quint64 bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        char bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = char(bits >> (56 - 8 * i));
        hash_.addData(QByteArrayView(bytes, 8));
    }
    void writeBool(bool value)
    {
        const char byte = value ? 1 : 0;
        hash_.addData(QByteArrayView(&byte, 1));
    }
    void writeBytes(const QByteArray& bytes)
    {
        if (bytes.isNull()) {
            writeUInt32(0xFFFFFFFFu);
            return;
        }
        writeUInt32(static_cast<quint32>(bytes.size()));
        hash_.addData(bytes);
    }
    void writeShape(const TopoDS_Shape& shape)
    {
        if (shape.IsNull()) {
            writeBytes(QByteArray());
            return;
        }
        QByteArray text;
        if (format_ == Format::Earlier) {
            text = geom::shapeToBrepBytes(shape, false);
        } else {
            const std::string content = geom::shapeContentText(
                shape, format_ == Format::Exact ? geom::GeometryDigits::Exact : geom::GeometryDigits::Settled);
            text = QByteArray(content.data(), static_cast<qsizetype>(content.size()));
        }
        if (text.isNull())
            text = QByteArray("");
        writeBytes(text);
    }
    QString hex() const { return QString::fromLatin1(hash_.result().toHex()); }

private:
    Format format_;
    QCryptographicHash hash_{QCryptographicHash::Sha256};
};

QString signatureOf(const ContourAreaOperation& op, const Tool& tool, Format format)
{
    SignatureStream s(format);
    s.writeBytes(QJsonDocument(tool.toJson()).toJson(QJsonDocument::Compact));
    for (double value : {op.stepover, op.cuttingAngle, op.tolerance, op.minShallowAngle, op.maxShallowAngle,
                         op.stockToLeave, op.checkClearance, op.areaHolderTipOffset, op.areaHolderDiameter,
                         op.areaHolderLength, op.clearanceHeight, op.retractHeight, op.feedHeight, op.topOfStock,
                         op.depth})
        s.writeDouble(value);
    s.writeInt32(op.areaMethod);
    s.writeInt32(op.areaShallowPattern);
    s.writeDouble(op.areaSteepStepdown);
    s.writeDouble(op.areaOverlapAngle);
    for (bool flag : {op.areaSteepFirst, op.areaPeripheryInward, op.climbMilling, op.areaKeepToolDown,
                      op.areaAlternateSteepPasses})
        s.writeBool(flag);
    s.writeDouble(op.areaMaxLinkDistance);
    s.writeDouble(op.areaEntryLeadLength);
    for (bool flag : {op.areaCheckHolder, op.zigzag, op.useMachiningBoundary, op.areaSelectionCleared})
        s.writeBool(flag);
    s.writeShape(op.targetShape);
    for (const TopoDS_Face& face : op.selectedFaces)
        s.writeShape(face);
    for (const TopoDS_Shape& shape : op.nonTargetShapes)
        s.writeShape(shape);
    for (const ToolpathMove& move : op.toolpath) {
        s.writeDouble(move.position.x);
        s.writeDouble(move.position.y);
        s.writeDouble(move.position.z);
        s.writeBool(move.rapid);
        s.writeBool(move.isPlunge);
        s.writeBool(move.isArc);
    }
    // Sampled whether or not the boundary is in use, so a boundary edited
    // while switched off still ends the result.
    const double chord = std::max(0.0001, 0.1 * op.tolerance);
    for (const geom::ChainElement& element : op.machiningBoundary.elements) {
        s.writeBool(element.reversed);
        for (const geom::Point& p : geom::strokePoints(element.entity, chord)) {
            s.writeDouble(p.x);
            s.writeDouble(p.y);
            s.writeDouble(p.z);
        }
    }
    return s.hex();
}

} // namespace

QString contourAreaSignature(const ContourAreaOperation& op, const Tool& tool)
{
    return signatureOf(op, tool, Format::Current);
}

bool contourAreaSignatureMatches(const ContourAreaOperation& op, const Tool& tool)
{
    if (op.areaGeneratedSignature.isEmpty())
        return false;
    if (contourAreaSignature(op, tool) == op.areaGeneratedSignature)
        return true;
    if (op.areaSignatureFormat == kContourAreaSignatureFormat)
        return false;
    // A fingerprint of an earlier build's making: still current when the
    // bodies write the text it was made from.
    return signatureOf(op, tool, Format::Exact) == op.areaGeneratedSignature
           || signatureOf(op, tool, Format::Earlier) == op.areaGeneratedSignature;
}

} // namespace cam
