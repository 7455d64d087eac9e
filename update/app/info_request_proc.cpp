/*
 * Stores RequestUpdateInfo's answer in the application, which must outlive the call.
 */
#include "update/app/info_request_proc.h"

#include "update/app/update_app.h"
#include "update/retrieval/info_request.h"

unsigned InfoRequestProc(UpdateApp* app) {
  app->m_strInfoText = RequestUpdateInfo(app->m_bBackground != 0);
  return 0;
}
