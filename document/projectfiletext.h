#pragma once

#include <functional>
#include <future>
#include <map>
#include <string>
#include <vector>

#include <QByteArray>

#include "cam/model/toolpath.h"

namespace core {

// A project file is one JSON document, but nearly all of its bytes are a few
// large values: the solids' BRep texts and the operations' move arrays.
// These are read and written here, beside the toolkit's JSON document, which
// then holds only the rest of the project.

// The large values taken out of a project file's bytes.
struct ProjectFileValues {
    // BRep text of "solids" element i (a view into the file's bytes).
    std::map<int, QByteArray> brepTexts;
    // Moves of "cam" element i.
    std::map<int, cam::Toolpath> toolpaths;
};

// Splits the bytes of a project file into the JSON text of the rest of the
// document, where every value taken out reads "" (a BRep text) or [] (a move
// array), and the values themselves. The BRep texts are decoded into
// `bytes`, which then holds only them and must outlive them. False, with
// `bytes` as they were and `document` and `values` left empty, when the file
// is not laid out as this reader expects (keys written
// with escapes or repeated, unusual values, not an object at all): the whole
// file then goes to the general JSON reader, which also gives the verdict on
// a file that is not JSON. Nothing that reader would refuse is accepted here.
bool splitProjectFile(QByteArray& bytes, QByteArray& document, ProjectFileValues& values);

// The BRep texts and move arrays to put into the toolkit's indented JSON
// text of a project, in place of the empty values that stand for them.
struct ProjectFileLargeValues {
    // Per written "solids" element, in order, already escaped for a JSON
    // string (quotes excepted); each is taken when it is written, so the
    // texts may still be in the making until then.
    std::vector<std::future<std::string>> brepTexts;
    // Per "cam" element, in order (empty toolpaths stay as written).
    std::vector<const cam::Toolpath*> toolpaths;
};

// Where the stand-ins stand in the indented JSON text, in text order.
struct ProjectFileSplice {
    struct Cut {
        qsizetype begin = 0;
        qsizetype end = 0;
        int solid = -1;                     // index into brepTexts
        const cam::Toolpath* moves = nullptr;
    };
    std::vector<Cut> cuts;
};

// False when the text does not hold one stand-in per value where it belongs.
bool planProjectFileSplice(const QByteArray& document, const ProjectFileLargeValues& values,
                           ProjectFileSplice& splice);

// Writes the text with the values in it through `write`, a few megabytes at
// a time; false as soon as `write` fails.
bool writeProjectFileSplice(const QByteArray& document, const ProjectFileSplice& splice,
                            ProjectFileLargeValues& values,
                            const std::function<bool(const char*, std::size_t)>& write);

// Appends text as a JSON string, quotes included, escaped as the toolkit's
// JSON writer escapes it; the second form leaves out the quotes.
void appendJsonString(std::string& out, const char* text, std::size_t size);
void appendJsonStringContent(std::string& out, const char* text, std::size_t size);

} // namespace core
