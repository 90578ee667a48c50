#include "stream/CopyTarget.h"

#include "platform/Platform.h"

namespace {

// The temporary is named after the target, eight bytes longer ("." before,
// ".XXXXXX" after): a longer name is cut, so that the temporary's still fits
// the 255 bytes of a file name.
constexpr std::size_t kLongestBase = 200;

std::string temporaryBeside(const std::string &i_sTarget) {
    const std::size_t iBase = i_sTarget.rfind('/') + 1;  // 0 without a folder
    if (i_sTarget.size() - iBase <= kLongestBase) return orvane::platform::makeTemporaryBeside(i_sTarget);
    return orvane::platform::makeTemporaryBeside(i_sTarget.substr(0, iBase + kLongestBase));
}

}  // namespace

CopyTarget::CopyTarget(const std::string &i_sInput, const std::string &i_sTarget)
    : m_sTarget(i_sTarget), m_sWritePath(i_sTarget) {
    // The same path always goes through a temporary, even should the input
    // have gone since it was checked: a failed copy never stands in its place.
    if (i_sInput == i_sTarget || orvane::platform::sameFile(i_sInput, i_sTarget)) {
        // Empty when no file can be made there: the open fails as the target's would.
        m_sWritePath = temporaryBeside(i_sTarget);
        m_bTemporary = true;
    }
}

CopyTarget::~CopyTarget() {
    if (m_bTemporary && !m_sWritePath.empty()) orvane::platform::deleteFile(m_sWritePath);
}

bool CopyTarget::commit() {
    if (!m_bTemporary) return true;
    if (m_sWritePath.empty() || !orvane::platform::replaceFile(m_sWritePath, m_sTarget)) return false;
    m_bTemporary = false;
    return true;
}
