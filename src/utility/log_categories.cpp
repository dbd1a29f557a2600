/*
 * Defines the category objects the header declares, each with Info as its lowest enabled level, so
 * debug messages are dropped until a logging rule enables them. Rules match the quoted name, not
 * the variable.
 */
#include "log_categories.h"

Q_LOGGING_CATEGORY(lcBookingForm, "fennic.bookingform", QtInfoMsg)
Q_LOGGING_CATEGORY(lcBoxStore, "fennic.boxstore", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCache, "fennic.cache", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCrash, "fennic.crash", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDownload, "fennic.download", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHttp, "fennic.http", QtInfoMsg)
Q_LOGGING_CATEGORY(lcImageCodec, "fennic.imagecodec", QtInfoMsg)
Q_LOGGING_CATEGORY(lcNavigation, "fennic.navigation", QtInfoMsg)
Q_LOGGING_CATEGORY(lcScreens, "fennic.screens", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTasks, "fennic.tasks", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUploads, "fennic.uploads", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUpdate, "fennic.update", QtInfoMsg)
