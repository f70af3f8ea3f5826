// Cairo, loaded when a program first draws or reads a PNG file: a run that never draws does
// not load it, nor the X11 libraries it depends on.
#ifndef QUENDRA_PLATFORM_CAIROLIBRARY_H
#define QUENDRA_PLATFORM_CAIROLIBRARY_H

#include <cairo-pdf.h>
#include <cairo.h>

// The Cairo functions used, as X(name).
#define QUENDRA_CAIRO_FUNCTIONS(X)                                                                 \
  X(cairo_clip)                                                                                    \
  X(cairo_close_path)                                                                              \
  X(cairo_copy_path)                                                                               \
  X(cairo_create)                                                                                  \
  X(cairo_curve_to)                                                                                \
  X(cairo_destroy)                                                                                 \
  X(cairo_fill)                                                                                    \
  X(cairo_image_surface_create)                                                                    \
  X(cairo_image_surface_create_from_png)                                                           \
  X(cairo_image_surface_get_data)                                                                  \
  X(cairo_image_surface_get_format)                                                                \
  X(cairo_image_surface_get_height)                                                                \
  X(cairo_image_surface_get_stride)                                                                \
  X(cairo_image_surface_get_width)                                                                 \
  X(cairo_line_to)                                                                                 \
  X(cairo_mask)                                                                                    \
  X(cairo_move_to)                                                                                 \
  X(cairo_new_path)                                                                                \
  X(cairo_paint)                                                                                   \
  X(cairo_path_destroy)                                                                            \
  X(cairo_pattern_create_for_surface)                                                              \
  X(cairo_pattern_destroy)                                                                         \
  X(cairo_pattern_set_extend)                                                                      \
  X(cairo_pattern_set_matrix)                                                                      \
  X(cairo_pdf_surface_create)                                                                      \
  X(cairo_pop_group_to_source)                                                                     \
  X(cairo_push_group)                                                                              \
  X(cairo_rectangle)                                                                               \
  X(cairo_reset_clip)                                                                              \
  X(cairo_restore)                                                                                 \
  X(cairo_save)                                                                                    \
  X(cairo_scale)                                                                                   \
  X(cairo_select_font_face)                                                                        \
  X(cairo_set_antialias)                                                                           \
  X(cairo_set_fill_rule)                                                                           \
  X(cairo_set_font_size)                                                                           \
  X(cairo_set_line_cap)                                                                            \
  X(cairo_set_line_join)                                                                           \
  X(cairo_set_line_width)                                                                          \
  X(cairo_set_miter_limit)                                                                         \
  X(cairo_set_operator)                                                                            \
  X(cairo_set_source)                                                                              \
  X(cairo_set_source_rgba)                                                                         \
  X(cairo_set_source_surface)                                                                      \
  X(cairo_show_text)                                                                               \
  X(cairo_status)                                                                                  \
  X(cairo_stroke)                                                                                  \
  X(cairo_surface_destroy)                                                                         \
  X(cairo_surface_flush)                                                                           \
  X(cairo_surface_mark_dirty)                                                                      \
  X(cairo_surface_status)                                                                          \
  X(cairo_text_path)                                                                               \
  X(cairo_translate)

// The functions, resolved from the shared library; each member is named after its function.
struct CairoLibrary {
// The pointer type is taken from Cairo's own declaration, so calls through a member are checked
// against the real prototype, and a changed signature needs no edit here. decltype does not
// evaluate its operand, so naming the function creates no link-time reference to Cairo. The
// leading :: picks the global function, because the member being declared has the same name. For
// example, cairo_fill expands to decltype(&::cairo_fill) cairo_fill = nullptr; and load() replaces
// the null with the looked-up address.
#define QUENDRA_CAIRO_MEMBER(name) decltype(&::name) name = nullptr;
  // The struct and load() expand the same list, so adding one X(name) line creates both the member
  // and its lookup, and the two cannot drift apart. A Cairo function that is not listed has no
  // member, so using it through the table does not compile. Each listed name has to be declared by
  // the Cairo headers included above and exported by the library found at run time: load() ends
  // the process over a single absent name, even if the run would never have called it.
  QUENDRA_CAIRO_FUNCTIONS(QUENDRA_CAIRO_MEMBER)
#undef QUENDRA_CAIRO_MEMBER
};

// Throws std::bad_alloc for CAIRO_STATUS_NO_MEMORY (Cairo reports a failed allocation as the
// status of a surface, context or path); does nothing for another status.
void throwIfCairoOutOfMemory(cairo_status_t status);

// Loads Cairo on the first call. A program that cannot load it ends with a message and exit
// status 127, as the dynamic loader does for a missing library.
const CairoLibrary &cairoLibrary();

#endif
