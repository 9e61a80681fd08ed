# Shared by r_anova.R and r_anova_unbalanced.R: writes each source of an anova table as
# "source name df SS MS F", the factor names replaced by their 1-based numbers ("1", "1:2") and
# the residual line named "residual".
emit_sources <- function(tab, factors) {
  labels <- rownames(tab)
  for (k in seq_len(nrow(tab))) {
    lab <- trimws(labels[k])
    for (f in seq_len(ncol(factors))) lab <- gsub(names(factors)[f], f, lab, fixed = TRUE)
    if (lab == "Residuals") lab <- "residual"
    cat("source", lab, tab$Df[k], sprintf("%.17g", tab$`Sum Sq`[k]), sprintf("%.17g", tab$`Mean Sq`[k]),
        if (is.na(tab$`F value`[k])) "NA" else sprintf("%.17g", tab$`F value`[k]), "\n")
  }
}
