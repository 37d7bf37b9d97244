/*
 * Turns value texts into picture file paths under the picture folder and passes them to the
 * screen, either one to load or a whole list, in its order, to prefetch.
 */
#include "core/trial/TrialScreen.h"

#include "core/trial/FilePaths.h"

namespace bl {

void PictureFilesView::ShowPicture(const std::string& valueText) {
    screen_.LoadPicture(StimulusPicturePath(pictureFolder_, QString::fromStdString(valueText)));
}

void PictureFilesView::PrefetchPictures(const std::vector<std::string>& valueTexts) {
    QStringList paths;
    paths.reserve(static_cast<qsizetype>(valueTexts.size()));
    for (const std::string& text : valueTexts) {
        paths << StimulusPicturePath(pictureFolder_, QString::fromStdString(text));
    }
    screen_.PrefetchPictures(paths);
}

}  // namespace bl
