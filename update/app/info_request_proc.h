#pragma once
// The update information request as the application runs it on a worker thread.
class UpdateApp;

// Thread procedure: fetches the document for the system's version into the
// application's m_strInfoText (empty text: no answer). Its result means nothing.
unsigned InfoRequestProc(UpdateApp* app);
