#pragma once

#include <QLoggingCategory>

// The kiosk's logging categories, one per subsystem, all on at Info by default. An operator
// narrows or widens them with QT_LOGGING_RULES, e.g. "fennic.http.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcBookingForm) // fennic.bookingform
Q_DECLARE_LOGGING_CATEGORY(lcBoxStore)    // fennic.boxstore
Q_DECLARE_LOGGING_CATEGORY(lcCache)       // fennic.cache
Q_DECLARE_LOGGING_CATEGORY(lcCamera)      // fennic.camera
Q_DECLARE_LOGGING_CATEGORY(lcCrash)       // fennic.crash
Q_DECLARE_LOGGING_CATEGORY(lcDownload)    // fennic.download
Q_DECLARE_LOGGING_CATEGORY(lcHeartbeat)   // fennic.heartbeat
Q_DECLARE_LOGGING_CATEGORY(lcHttp)        // fennic.http
Q_DECLARE_LOGGING_CATEGORY(lcImageCodec)  // fennic.imagecodec
Q_DECLARE_LOGGING_CATEGORY(lcNavigation)  // fennic.navigation
Q_DECLARE_LOGGING_CATEGORY(lcPrinter)     // fennic.printer
Q_DECLARE_LOGGING_CATEGORY(lcScreens)     // fennic.screens
Q_DECLARE_LOGGING_CATEGORY(lcSupervision) // fennic.supervision
Q_DECLARE_LOGGING_CATEGORY(lcTasks)       // fennic.tasks
Q_DECLARE_LOGGING_CATEGORY(lcUploads)     // fennic.uploads
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)      // fennic.update
