/*
 * Carbon.h - every platform header in one include.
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
#include "PPDLib.h"
#include "Files.h"
#include "GraphicsImporter.h"
#include "IconServices.h"
#include "ImageIO.h"
#include "AppleHelp.h"

#endif
