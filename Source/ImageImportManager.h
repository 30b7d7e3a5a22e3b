/*
 * ImageImportManager.h - an index of the picture files under a folder, with
 * caches of the decoders made for them.
 *
 * Constructing a manager walks a folder tree once and records every file
 * twice: under its own name ("A.gif") and under its folder's name and its
 * own joined by a slash ("Res/A.gif").  The lookups then make, on the first
 * request for a name and never again, a graphics importer, an icon
 * reference or an image for that file, and keep the result - also a failed
 * one, as NULL - for every later request.  What a lookup returns belongs to
 * the cache: callers neither close nor release it, and it stays valid until
 * the manager is destroyed.
 *
 * The index and the caches are class-wide: one manager is alive at a time.
 * A second construction replaces them; a destruction empties them for
 * everyone.  Before the first construction and after a destruction every
 * lookup returns NULL.
 */
#ifndef ACCOUNTING_IMAGEIMPORTMANAGER_H
#define ACCOUNTING_IMAGEIMPORTMANAGER_H

#include "CoreFoundation.h"
#include "Files.h"
#include "GraphicsImporter.h"
#include "IconServices.h"
#include "ImageIO.h"

class ImageImportManager {
public:
  /* Indexes every file below directory (the whole tree).  Errors of the
   * walk are not reported: the index holds what could be read, so a
   * reference that names no readable folder gives an empty index. */
  explicit ImageImportManager(FSRef directory);
  /* Closes and releases everything the caches hold, frees the index and
   * returns the class to its not-built state. */
  ~ImageImportManager();

  ImageImportManager(const ImageImportManager &) = delete;
  ImageImportManager &operator=(const ImageImportManager &) = delete;

  /* The graphics importer of the indexed file inFilename (a file key),
   * chosen by its name extension; NULL when the name is not indexed, no
   * importer could be made, inFilename is NULL or no index is built.
   * Borrowed from the cache. */
  static ComponentInstance componentForFilename(CFStringRef inFilename);
  /* The icon reference made from the indexed icon file inFilename; NULL on
   * the same terms.  Borrowed from the cache. */
  static IconRef iconForFilename(CFStringRef inFilename);
  /* The decoded image of the indexed file inFilename; NULL on the same
   * terms and whenever the image service is absent.  Borrowed from the
   * cache. */
  static CGImageRef imageForFilename(CFStringRef inFilename);

  /* The folder walk's callback: enters each file (never a folder) in the
   * index passed as inUserData under its two keys.  Always false, so the
   * walk goes on. */
  static Boolean ImageImportManagerFilterProc(Boolean containerChanged, ItemCount currentLevel,
                                              const FSCatalogInfo *catalogInfo, const FSRef *ref, const FSSpec *spec,
                                              const HFSUniStr255 *name, void *inUserData);

  /* The class-wide state, NULL while no index is built.  Keys are
   * CFStrings (retained by the dictionaries); values are owned by the
   * manager: heap copies of FSSpec records in fsSpecs, and in the caches
   * the importers, icon references and images made, or NULL for a failed
   * attempt. */
  static CFMutableDictionaryRef fsSpecs;
  static CFMutableDictionaryRef components;
  static CFMutableDictionaryRef icons;
  static CFMutableDictionaryRef images;
};

#endif
