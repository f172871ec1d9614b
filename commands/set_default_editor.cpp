/*
 * Lets the user pick an editor program and builds one edit command from its path. It writes that
 * command as the default value of three command keys (TGA, image and DDS) through the registry
 * layer, then shows one message per key. No key is touched unless the dialog gave an existing
 * file.
 */
#include "associations/associations.h"
#include "commands/commands.h"
#include "core/process_state.h"
#include "core/texts.h"
#include "filechooser/file_chooser.h"
#include "registry/registry.h"

namespace commands {

namespace {

// Writes the command as the default value at the given key path; both kOmitted arguments are left
// to WriteRegistryValue. Nonzero means the write was taken.
int WriteEditCommand(const char* path, const core::ByteBuffer& command) {
  return registry::WriteRegistryValue(1, core::Text(path), command, registry::kOmitted, registry::kOmitted, 1);
}

}  // namespace

void OnSetDefaultEditor() {
  core::Text editorPath = filechooser::ChooseFileToOpen(
      core::Process().mainWindow, filechooser::Given(texts::kChooseEditorStartFolder),
      filechooser::Given(texts::kChooseEditorTitle), filechooser::Given(texts::kChooseEditorFilter), true);
  // Any chosen path that is not an existing file stops here, before any key is written.
  if (!FileExists(editorPath)) {
    ShowMessage(texts::kNoEditorChosen);
    return;
  }

  // The command is built once from the chosen path, and the same bytes go to all three keys.
  core::ByteBuffer command = core::ByteBuffer::FromText(associations::EditCommandFor(editorPath));
  // Every class is written whatever became of the others; the user hears of all three.
  int tgaSet = WriteEditCommand(texts::kTgaEditCommandPath, command);
  int imageSet = WriteEditCommand(texts::kImageEditCommandPath, command);
  int ddsSet = WriteEditCommand(texts::kDdsEditCommandPath, command);

  ShowMessage(tgaSet ? texts::kTgaSetSucceeded : texts::kTgaSetFailed);
  ShowMessage(imageSet ? texts::kImageSetSucceeded : texts::kImageSetFailed);
  ShowMessage(ddsSet ? texts::kDdsSetSucceeded : texts::kDdsSetFailed);
}

}  // namespace commands
