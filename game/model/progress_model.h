// Progress that follows the player (Model.progress_model): the documents that hold the player's
// progress (the player record, the icon collection, the growth stages and the story model) go to
// the game server as one snapshot after each stage clear, at suspend and at exit, when they
// changed since the last one the server took. The profile overlay asks for a one-time transfer
// code; a new install enters it on its start screen and gets the snapshot and the player's
// identity back.
//
// A restore replaces several documents. It is written first as one journal document
// ("transfer_restore.txt"), then applied document by document (each write atomic), then the journal
// goes; a launch that finds the journal applies it again before anything reads the documents, so
// a crash at any moment leaves either the old or the new documents, never a mix.
//
// Announces "progress_model-saved" {version} after the server took a snapshot.
#pragma once

#include "game/module/json.h"
#include "game/module/object.h"

#include <functional>
#include <string>
#include <vector>

namespace velmora::game {

class ProgressModel : public EventObject {
 public:
  static constexpr const char* stateDocument = "transfer_state.txt";  ///< {version, digest} of the last save
  static constexpr const char* journalDocument = "transfer_restore.txt";
  /// Letters and digits of a code (no 0/O, no 1/I/L) and its length.
  static constexpr const char* codeAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
  static constexpr std::size_t codeLength = 8;

  /// The progress documents by name, as the server takes them.
  static const std::vector<std::string>& documentNames();

  /// Listens for stage clears, suspend and exit (once per run).
  void start();
  /// The snapshot of the documents now: name → decoded document (only those that read well).
  Json collect() const;
  /// Sends the snapshot when it changed since the last save (`force`: even when not); `done`
  /// hears whether the server holds it now. One save at a time; a call while one is out runs after it.
  void save(bool force = false, std::function<void(bool)> done = {});

  /// The outcome of asking for or entering a code: `message` is for the player when not ok.
  struct Outcome {
    bool ok = false;
    std::string message;
    Json answer;  // the server's answer on success
  };
  /// Saves the latest snapshot, then asks for a code: `answer` carries `code` and `expires_at`.
  void issueCode(std::function<void(const Outcome&)> done);
  /// Enters a code (as typed) with the session of this device; on success the snapshot and the
  /// player's identity replace this device's (restore) before `done` runs.
  void redeem(const std::string& code, std::function<void(const Outcome&)> done);

  /// Applies a restore journal a crash left behind; true when there was one.
  static bool finishInterruptedRestore();
  /// Removes the progress documents, the session cache and the save state (the data moved to
  /// another device; this one starts as a new player).
  static void forget();

  /// The last code the server gave this run ({code, expires_at, ...}), null before.
  Json lastCode;

  /// "ABCD-EFGH".
  static std::string shownCode(const std::string& code);
  /// The Chinese message for a refusal reason of the server.
  static std::string refusalMessage(const Json& answer);

 private:
  /// Applies the journal; it stays when a write failed (applied again at the next launch).
  static bool restore(const Json& journal);
  void send(Json fields, const std::string& digest, bool retried, std::function<void(bool)> finish);
  void saved(std::int64_t version, const std::string& digest);

  bool started_ = false;
  bool saving_ = false;
  bool again_ = false;
  bool forceAgain_ = false;
  std::vector<std::function<void(bool)>> waiting_;
  Listener stageListener_;
  engine::ListenerId systemListener_{};
};

ProgressModel& progress_model();

}  // namespace velmora::game
