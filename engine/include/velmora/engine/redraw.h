#pragma once
/// \file
/// Whether the picture on screen may have changed since it was last drawn. A backend that draws
/// only on change asks `needsDraw` once per frame: it compares a signature of everything the
/// display tree would draw (positions, sizes, colours, texts, pictures, clips, structure) with
/// the one of the last drawn frame. What changes the picture without changing the tree — a web
/// view's page texture arriving, a video panel's next frame, a resized window — raises
/// `invalidate()`, from the engine or from any backend facility; a running spinner keeps every
/// frame drawn.

#include <cstdint>

namespace velmora::engine {

class DisplayObject;

struct TreeSignature {
  std::uint64_t hash = 0;
  /// Something in the tree moves by itself with the clock (a started spinner).
  bool animated = false;
};

/// The signature of `root` and everything under it that is visible.
TreeSignature signatureOf(const DisplayObject& root);

class RedrawWatch {
 public:
  /// Something on screen changed outside the display tree: the next frame is drawn.
  void invalidate() { ++changes_; }
  std::uint64_t changes() const { return changes_; }

  /// True when a frame with this signature must be drawn; `extra` folds in what else the backend
  /// draws (its own dialog layer, the window size). Remembers what was asked for.
  bool needsDraw(const TreeSignature& tree, std::uint64_t extra = 0);
  /// Frames drawn and skipped so far (for the window's books and tests).
  std::uint64_t drawn() const { return drawn_; }
  std::uint64_t skipped() const { return skipped_; }

 private:
  std::uint64_t changes_ = 0;
  std::uint64_t lastChanges_ = ~std::uint64_t{0};
  std::uint64_t lastHash_ = 0;
  std::uint64_t drawn_ = 0;
  std::uint64_t skipped_ = 0;
};

}  // namespace velmora::engine
