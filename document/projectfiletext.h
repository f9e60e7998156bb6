#pragma once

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
// array), and the values themselves. The BRep texts are decoded in place in
// `bytes`, which must outlive them. False, with `document` and `values` left
// empty, when the file is not laid out as this reader expects (keys written
// with escapes or repeated, unusual values, not an object at all): the whole
// file then goes to the general JSON reader, which also gives the verdict on
// a file that is not JSON. Nothing that reader would refuse is accepted here.
bool splitProjectFile(QByteArray& bytes, QByteArray& document, ProjectFileValues& values);

// A BRep text and a move array to put into the toolkit's indented JSON text
// of a project, in place of the empty values that stand for them.
struct ProjectFileLargeValues {
    // Per written "solids" element, in order.
    std::vector<std::string> brepTexts;
    // Per "cam" element, in order (empty toolpaths stay as written).
    std::vector<const cam::Toolpath*> toolpaths;
};

// The indented JSON text with the large values written into it, or false
// when the text does not hold the stand-ins where they belong.
bool spliceProjectFile(const QByteArray& document, const ProjectFileLargeValues& values, std::string& out);

// Appends text as a JSON string, quotes included, escaped as the toolkit's
// JSON writer escapes it.
void appendJsonString(std::string& out, const char* text, std::size_t size);

} // namespace core
