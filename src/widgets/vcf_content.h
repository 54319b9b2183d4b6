#pragma once

#include <filesystem>
#include <string>

#include "platform/permissions.h"
#include "widgets/korvel_widget.h"

namespace korvel {

// A "vcf" layer: a button over the marker whose tap downloads the layer's vCard into the
// persistent data folder, reads its full name, telephone and e-mail, and adds that contact to
// the address book once the contacts permission is granted; then the confirmation panel shows.
class VCFContent : public KorvelWidget {
  public:
    std::string url;
    std::string GUID;
    std::string fn;
    std::string tel;
    std::string email;
    Ref<Node> panelAjoutContactOK;

    void awake() override;
    void OnLoadImageFinish() override;
    void TriggerAction() override;

    Routine loadVCF();

    void PermissionCallbacks_PermissionGranted(const std::string& permissionName);
    void PermissionCallbacks_PermissionDenied(const std::string& permissionName);
    void PermissionCallbacks_PermissionDeniedAndDontAskAgain(const std::string& permissionName);

    // Where the vCard of `guid` is stored: a GUID that cannot name a file of its own there is
    // replaced by a hex digest of it.
    static std::filesystem::path storedFile(const std::filesystem::path& dataFolder,
                                            const std::string& guid);

  private:
    void addWhenPermitted();
    void addContact();

    PermissionRequest permissionRequest_;
};

}  // namespace korvel
