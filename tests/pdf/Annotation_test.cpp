// Form-field annotations: the choice of appearance by "AS", the rectangle, and which fields
// get an appearance drawn from their values.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/support/GfxTestSupport.h"
#include "pdf/Annotation.h"

TEST(FormAnnotation, AppearanceChoiceAndRectangle) {
  struct Case {
    const char *annotation;
    int appearance; // object number of the chosen appearance; 0: none (not ok)
    double rect[4];
  } cases[] = {
      {"<< /Rect [0 0 10 10] /AP << /N << /On 10 0 R /Off 11 0 R >> >> /AS /On >>", 10,
       {0, 0, 10, 10}},
      // A state missing from the dictionary falls back to "Off".
      {"<< /Rect [0 0 10 10] /AP << /N << /On 10 0 R /Off 11 0 R >> >> /AS /Other >>", 11,
       {0, 0, 10, 10}},
      {"<< /Rect [0 0 10 10] /AP << /N << /On 10 0 R >> >> /AS /Other >>", 0, {0, 0, 10, 10}},
      // Without "AS" the normal appearance itself.
      {"<< /Rect [20 30 5 4] /AP << /N 12 0 R >> >>", 12, {5, 4, 20, 30}},
      {"<< /Rect [0 0 10 10] /AP << /N << /On 10 0 R >> >> >>", 0, {0, 0, 10, 10}},
      {"<< /Rect [0 0 10 10] /AP << /D 12 0 R >> >>", 0, {0, 0, 10, 10}},
      {"<< /Rect [0 0 10 10] >>", 0, {0, 0, 10, 10}},
      // A rectangle of three numbers gives the unit square.
      {"<< /Rect [5 5 10] /AP << /N 12 0 R >> >>", 12, {0, 0, 1, 1}},
      {"<< /AP << /N 12 0 R >> >>", 12, {0, 0, 1, 1}},
      // The Hidden flag (2) drops the annotation whatever the other flags; the others keep it.
      {"<< /F 6 /Rect [0 0 10 10] /AP << /N 12 0 R >> >>", 0, {0, 0, 10, 10}},
      {"<< /F 2 /Rect [0 0 10 10] /AP << /N 12 0 R >> >>", 0, {0, 0, 10, 10}},
      {"<< /F 35 /Rect [0 0 10 10] /AP << /N << /On 10 0 R >> >> /AS /On >>", 0, {0, 0, 10, 10}},
      {"<< /F 4 /Rect [0 0 10 10] /AP << /N 12 0 R >> >>", 12, {0, 0, 10, 10}},
      {"<< /F 33 /Rect [0 0 10 10] /AP << /N 12 0 R >> >>", 12, {0, 0, 10, 10}},
      {"<< /F (2) /Rect [0 0 10 10] /AP << /N 12 0 R >> >>", 12, {0, 0, 10, 10}},
  };
  for (const Case &c : cases) {
    PdfObject dict = parseObject(c.annotation);
    FormAnnotation annotation(nullptr, nullptr, dict.dictValue());
    EXPECT_EQ(annotation.ok(), c.appearance != 0) << c.annotation;
    if (c.appearance) {
      ASSERT_TRUE(annotation.appearanceObject().isRef()) << c.annotation;
      EXPECT_EQ(annotation.appearanceObject().refNumber(), c.appearance) << c.annotation;
    }
    EXPECT_EQ(std::vector<double>({annotation.xMin, annotation.yMin, annotation.xMax,
                                   annotation.yMax}),
              std::vector<double>(c.rect, c.rect + 4))
        << c.annotation;
  }
}

TEST(FormAnnotation, AnnotationListKeepsThoseWithAppearances) {
  PdfObject annots = parseObject("[<< /Subtype /Link /Rect [0 0 1 1] /AP << /N 5 0 R >> >>"
                                 " << /Subtype /Widget /Rect [0 0 1 1] >> 7"
                                 " << /Subtype /Widget /AP << /N 6 0 R >> >>]");
  AnnotationList list(nullptr, nullptr, &annots);
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(list.annotation(0)->appearanceObject().refNumber(), 5);
  EXPECT_EQ(list.annotation(1)->appearanceObject().refNumber(), 6);
  PdfObject notArray = parseObject("<< >>");
  EXPECT_EQ(AnnotationList(nullptr, nullptr, &notArray).count(), 0);
}

// Which widgets get an appearance drawn from their field: text and choice fields with a value
// and no appearance that resolves to a stream, and when the form's NeedAppearances is true
// those with a value and those without an appearance; a field without a value keeps its own
// appearance. Buttons, signatures, hidden widgets and other annotations never.
TEST(FormAnnotation, FieldsWhoseValuesAreDrawn) {
  struct Case {
    const char *annotation;
    const char *acroForm; // or null
    bool drawn;
    bool ok;
  } cases[] = {
      {"<< /Subtype /Widget /FT /Tx /V (Tomasz) /Rect [0 0 100 20] >>", nullptr, true, true},
      {"<< /Subtype /Widget /FT /Ch /V [(a) (b)] /Rect [0 0 100 20] >>", nullptr, true, true},
      // The value and type of the parent fields.
      {"<< /Subtype /Widget /Parent << /FT /Tx /V (x) >> /Rect [0 0 100 20] >>", nullptr, true,
       true},
      {"<< /Subtype /Widget /Parent << /Parent << /FT /Ch /V (x) >> >> >>", nullptr, true, true},
      // An appearance that does not resolve to a stream is no appearance.
      {"<< /Subtype /Widget /FT /Tx /V (x) /AP << /N 12 0 R >> >>", nullptr, true, true},
      // Without a value there is nothing to draw; the appearance stays.
      {"<< /Subtype /Widget /FT /Tx /V () /Rect [0 0 100 20] >>", nullptr, false, false},
      {"<< /Subtype /Widget /FT /Tx /AP << /N 12 0 R >> >>", nullptr, false, true},
      {"<< /Subtype /Widget /FT /Tx /V (x) >>", "<< /NeedAppearances false >>", true, true},
      // NeedAppearances: every text and choice field, with a value or not.
      {"<< /Subtype /Widget /FT /Tx >>", "<< /NeedAppearances true >>", true, true},
      {"<< /Subtype /Widget /FT /Ch /AP << /N 12 0 R >> >>", "<< /NeedAppearances true >>", true,
       true},
      {"<< /Subtype /Widget /FT /Tx >>", "<< /NeedAppearances (true) >>", false, false},
      // Buttons and signatures keep their own appearances.
      {"<< /Subtype /Widget /FT /Btn /V /Yes /AS /Yes /AP << /N << /Yes 12 0 R >> >> >>",
       "<< /NeedAppearances true >>", false, true},
      {"<< /Subtype /Widget /FT /Btn /V /Yes >>", "<< /NeedAppearances true >>", false, false},
      {"<< /Subtype /Widget /FT /Sig /V (x) >>", "<< /NeedAppearances true >>", false, false},
      {"<< /Subtype /Widget /V (x) >>", "<< /NeedAppearances true >>", false, false},
      {"<< /Subtype /FreeText /FT /Tx /V (x) >>", "<< /NeedAppearances true >>", false, false},
      {"<< /Subtype /Widget /F 2 /FT /Tx /V (x) >>", "<< /NeedAppearances true >>", false, false},
      // Own appearances (13 is a stream) under NeedAppearances: kept without a value.
      {"<< /Subtype /Widget /FT /Tx /Ff 1 /AP << /N 13 0 R >> >>", "<< /NeedAppearances true >>",
       false, true},
      {"<< /Subtype /Widget /FT /Tx /V () /AP << /N 13 0 R >> >>", "<< /NeedAppearances true >>",
       false, true},
      {"<< /Subtype /Widget /FT /Ch /V [] /AP << /N 13 0 R >> >>", "<< /NeedAppearances true >>",
       false, true},
      {"<< /Subtype /Widget /Parent << /FT /Tx /V (x) >> /AP << /N 13 0 R >> >>",
       "<< /NeedAppearances true >>", true, true},
      {"<< /Subtype /Widget /FT /Tx /V (x) /AP << /N 13 0 R >> >>", nullptr, false, true},
      {"<< /Subtype /Widget /FT /Tx /V (x) /AP << /N 13 0 R >> >>", "<< /NeedAppearances false >>",
       false, true},
  };
  XrefFixture file({{13, streamText("/Subtype /Form /BBox [0 0 10 10]", "0 g 0 0 10 10 re f")}});
  for (const Case &c : cases) {
    PdfObject dict = parseObject(c.annotation);
    PdfObject acroForm;
    if (c.acroForm) {
      acroForm = parseObject(c.acroForm);
    }
    FormAnnotation annotation(file.xref(), c.acroForm ? acroForm.dictValue() : nullptr,
                              dict.dictValue());
    EXPECT_EQ(annotation.fieldToDraw() != nullptr, c.drawn) << c.annotation;
    EXPECT_EQ(annotation.ok(), c.ok) << c.annotation;
  }
}
