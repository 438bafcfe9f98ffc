// velmora_artgen: writes the SVG source of every picture in the list, rewriting only the sources whose
// text changed so that the build rasterises only those again; and, on request, the contact sheet pages.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "catalogue.h"
#include "contact_sheet.h"
#include "story_scene.h"

namespace {

// Returns true only when the file was written. Both sides are handled as binary, so no line-end
// conversion can make equal text look different. A missing file counts as changed, and its
// directories are created.
bool writeIfChanged(const std::filesystem::path& file, const std::string& content) {
  {
    std::ifstream in(file, std::ios::binary);
    if (in) {
      std::stringstream old;
      old << in.rdbuf();
      if (old.str() == content) return false;
    }
  }
  std::filesystem::create_directories(file.parent_path());
  // The text goes into a neighbouring file first, so a run stopped while writing leaves the old
  // source whole.
  const auto temporary = file.string() + ".part";
  {
    // The stream closes at the end of this block, which flushes it before the rename.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + temporary);
  }
  std::filesystem::rename(temporary, file);
  return true;
}

int usage() {
  std::fprintf(stderr,
               "usage: velmora_artgen sources PICTURES.tsv ICONS.tsv OUTDIR [SCENES.json]\n"
               "       velmora_artgen contact-sheet PICTURES.tsv RESOURCES OUTDIR PER_PAGE\n"
               "       velmora_artgen lap-sheet PICTURES.tsv RESOURCES SCENES.json LINES.json OUTDIR PER_PAGE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string mode = argv[1];
  try {
    if (mode == "sources" && (argc == 5 || argc == 6)) {
      if (argc == 6) artgen::loadStoryScenes(argv[5]);
      const auto pictures = artgen::readPictures(argv[2]);
      const auto icons = artgen::readIcons(argv[3]);
      const std::filesystem::path out = argv[4];
      int changed = 0;
      for (const auto& picture : pictures) {
        if (writeIfChanged(out / (picture.path + ".svg"), artgen::drawPicture(picture, icons))) ++changed;
      }
      std::printf("velmora_artgen: %d of %zu picture sources changed\n", changed, pictures.size());
      return 0;
    }
    if (mode == "contact-sheet" && argc == 6) {
      const auto pictures = artgen::readPictures(argv[2]);
      const int perPage = std::stoi(argv[5]);
      const auto pages = artgen::contactSheetPages(pictures, argv[3], perPage);
      const std::filesystem::path out = argv[4];
      for (size_t i = 0; i < pages.size(); ++i) {
        writeIfChanged(out / ("page-" + std::to_string(i + 1) + ".svg"), pages[i]);
      }
      std::printf("velmora_artgen: %zu contact sheet pages\n", pages.size());
      return 0;
    }
    if (mode == "lap-sheet" && argc == 8) {
      const auto pictures = artgen::readPictures(argv[2]);
      const auto pages = artgen::lapSheetPages(pictures, argv[3], argv[4], argv[5], std::stoi(argv[7]));
      const std::filesystem::path out = argv[6];
      for (size_t i = 0; i < pages.size(); ++i) writeIfChanged(out / ("page-" + std::to_string(i + 1) + ".svg"), pages[i]);
      std::printf("velmora_artgen: %zu lap sheet pages\n", pages.size());
      return 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora_artgen: %s\n", e.what());
    return 1;
  }
  return usage();
}
