/*
 * Checks what the file-based DXF reader accepts from disk before and after opening a path. One
 * test builds paths of awkward kinds in a temporary directory and compares the exception text from
 * each, the other reads a plain file and a link to it. Files exist only for the life of the
 * QTemporaryDir, so each test writes, reads and compares within one scope.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "exchange/dxf/drawingexchange.h"
#include "tests/exchange/dxf/dxffixtures.h"

using namespace geom;

namespace {

// An empty result means the file was read, so a path accepted by mistake shows up as a mismatch
// with its expected message.
std::string fileError(const QString& path)
{
    try {
        readDxfFile(path);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

bool sparseFile(const QString& path, qint64 size)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.resize(size);
}

} // namespace

TEST(DxfFile, RefusesWhatIsNoBoundedRegularFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath("pipe.dxf");
    // Opening a FIFO for reading normally blocks until a writer appears, so a reader that skipped
    // the file-type test would hang here.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath("zero.dxf");
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.dxf"));
    const QString tooBig = dir.filePath("big.dxf");
    // 64 * 1024 * 1024 is 67108864, so this file is one byte over the limit and the next one
    // exactly on it.
    ASSERT_TRUE(sparseFile(tooBig, 67108865));
    const QString atLimit = dir.filePath("limit.dxf");
    ASSERT_TRUE(sparseFile(atLimit, 67108864));

    const struct {
        QString path;
        const char* message;
    } rows[] = {
        {dir.filePath("missing.dxf"), "Cannot open DXF file."},
        {dir.filePath("folder.dxf"), "Cannot open DXF file."},
        {fifo, "Cannot open DXF file."},
        {zero, "Cannot open DXF file."},
        {tooBig, "DXF exceeds 64 MB import limit."},
        // Passes both size tests; its NULs are trailing bytes.
        {atLimit, "Incomplete DXF: missing ENTITIES / ENDSEC / EOF."},
    };
    for (const auto& row : rows)
        EXPECT_EQ(fileError(row.path), row.message) << row.path.toStdString();
}

TEST(DxfFile, ReadsARegularFileAndALinkToOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("part.dxf");
    {
        // The inner scope closes the file, which flushes its buffer before the reader opens the
        // path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(dxftest::oneLine());
    }
    const QString link = dir.filePath("link.dxf");
    ASSERT_TRUE(QFile::link(path, link));
    EXPECT_EQ(readDxfFile(path).entities.size(), 1u);
    EXPECT_EQ(readDxfFile(link).entities.size(), 1u);
}
