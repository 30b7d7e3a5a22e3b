/*
 * Carbon.h - every platform header in one include.  Headers of services
 * that are not built into this tree are skipped.
 */
#ifndef PLATFORM_CARBON_H
#define PLATFORM_CARBON_H

#include "MacTypes.h"
#include "CoreFoundation.h"
#include "MacMemory.h"
#include "QuickDraw.h"
#include "CarbonEvents.h"
#include "Controls.h"
#include "PMPrinting.h"
#include "PMDialogExtension.h"

#if __has_include("PPDLib.h")
#include "PPDLib.h"
#endif
#if __has_include("Files.h")
#include "Files.h"
#endif
#if __has_include("GraphicsImporter.h")
#include "GraphicsImporter.h"
#endif
#if __has_include("IconServices.h")
#include "IconServices.h"
#endif
#if __has_include("ImageIO.h")
#include "ImageIO.h"
#endif
#if __has_include("AppleHelp.h")
#include "AppleHelp.h"
#endif

#endif
