// Where a rewrite writes its copy. Opening the target truncates it, so a
// target that names the input file itself would destroy the input before it
// is read: such a copy is written to a private temporary file beside the
// target and renamed over it once it is complete and checked. Whatever
// fails, the target is then either the old file or the new one.
#pragma once

#include <string>

class CopyTarget {
public:
    CopyTarget(const std::string &i_sInput, const std::string &i_sTarget);
    // Removes a temporary copy that was not committed.
    ~CopyTarget();
    CopyTarget(const CopyTarget &) = delete;
    CopyTarget &operator=(const CopyTarget &) = delete;

    // The path to open and to check; empty when no temporary could be made.
    const std::string &writePath() const { return m_sWritePath; }
    // Puts a temporary copy in place of the target; true when there was none.
    bool commit();

private:
    std::string m_sTarget;
    std::string m_sWritePath;
    bool m_bTemporary = false;
};
