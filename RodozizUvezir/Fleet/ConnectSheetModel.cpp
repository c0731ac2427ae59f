/*
 * Recomputes every shown text whenever the kind text changes.
 */
#include "ConnectSheetModel.h"

#include "Fleet/ConnectKind.h"
#include "Fleet/DazerorQR.h"

void ConnectSheetModel::setKind(const QString &kindText)
{
    if (m_kind == kindText)
        return;
    m_kind = kindText;
    const std::optional<ConnectKind> kind = ConnectKinds::fromText(kindText);
    // Everything is cleared first, so an unknown kind leaves all texts empty and still emits
    // changed().
    m_symbol = m_title = m_helpText = m_payload = m_explanation = m_tokenProblem = QString();
    if (kind) {
        m_symbol = ConnectKinds::symbol(*kind);
        m_title = ConnectKinds::title(*kind);
        m_helpText = ConnectKinds::helpText(*kind);
        QString token;
        if (*kind == ConnectKind::glasses) {
            // Only the glasses kind reads the token and the interfaces. Setting that kind may
            // therefore create the token file.
            const DazerorQR::Token kept = DazerorQR::mobileToken();
            token = kept.token;
            m_tokenProblem = kept.error;
            m_payload = ConnectKinds::payload(*kind, DazerorQR::host());
        } else {
            m_payload = ConnectKinds::payload(*kind, {});
        }
        m_explanation = ConnectKinds::explanation(*kind, token);
    }
    emit changed();
}
