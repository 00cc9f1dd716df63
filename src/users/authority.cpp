/*
 * Checks a trustee's right for a position and level, telling the user through prompts when it is
 * missing; the Session overload checks the session's CTRUSTEE.
 */
#include "users/authority.h"

#include "data/session.h"
#include "platform/cp874.h"
#include "platform/prompts.h"
#include "users/rights.h"

namespace bp {

bool AUTHCHK(std::string_view trustee, Prompts& prompts, int position, int level) {
    if (hasRight(trustee, position, level))
        return true;
    prompts.info(cp874("  ส่วนการกำหนดอำนาจ"), cp874("คุณไม่มีอำนาจที่จะใช้คำสั่งนี้"));
    return false;
}

bool AUTHCHK(const Session& session, Prompts& prompts, int position, int level) {
    return AUTHCHK(session.CTRUSTEE, prompts, position, level);
}

} // namespace bp
