#pragma once

#include <QPixmap>
#include <QString>

namespace bl {

// Loads a stimulus picture; a missing file is a file-not-found error (a missing folder a
// path-not-found error) and a file that is no readable picture an invalid-picture error.
QPixmap LoadStimulusPicture(const QString& path);

// Whether a stimulus picture file can be shown: empty when its format and size read, else why
// not (the check's picture probe).
QString PictureDecodeProblem(const QString& path);

}  // namespace bl
