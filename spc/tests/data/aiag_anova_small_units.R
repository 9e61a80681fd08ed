# The gauge study of aiag_msa4_grr.csv with readings scaled by 1e-4 and by 1e-6 (a gauge in metres
# and in kilometres): R's tables of the full and of the pooled model (label, df, SS, MS, F, p),
# then, from the pooled model (the interaction's p, 0.974, is above 0.25), the overall figures and
# the variance components with their shares, for rr_test.cpp.
# Run: Rscript aiag_anova_small_units.R > aiag_anova_small_units.txt   (R 4.2.2)
d0 <- read.csv("aiag_msa4_grr.csv")
d0$part <- factor(d0$part)
d0$operator <- factor(d0$operator)
g <- function(v) formatC(v, digits = 17, format = "g")
for (s in c(1e-4, 1e-6)) {
  d <- d0
  d$value <- d0$value * s
  cat("scale", g(s), "\n")
  tab <- function(model, label) {
    a <- anova(lm(model, data = d))
    names <- c(part = "x1", operator = "x2", "part:operator" = "x1*x2", Residuals = "Остатък")
    for (i in seq_len(nrow(a))) {
      cat(label, names[[rownames(a)[i]]], a[i, "Df"], g(a[i, "Sum Sq"]), g(a[i, "Mean Sq"]))
      if (!is.na(a[i, "F value"])) cat("", g(a[i, "F value"]), g(a[i, "Pr(>F)"]))
      cat("\n")
    }
    cat(label, "Общо", nrow(d) - 1, g(sum((d$value - mean(d$value))^2)), "\n")
    a
  }
  tab(value ~ part * operator, "full")
  p <- tab(value ~ part + operator, "pooled")
  h <- 3; parts <- 10; ops <- 3
  mse <- p["Residuals", "Mean Sq"]
  ve <- mse
  vo <- (p["operator", "Mean Sq"] - mse) / (parts * h)
  vp <- (p["part", "Mean Sq"] - mse) / (ops * h)
  vms <- ve + vo
  vtot <- vms + vp
  cells <- cbind(sqrt(c(vms, ve, vo, vo, 0, vp, vtot)), c(vms, ve, vo, vo, 0, vp, vtot))
  labels <- c("ms", "e", "o", "O", "OP", "p", "tot")
  m <- tapply(d$value, interaction(d$part, d$operator), mean)
  xbar <- mean(m)
  cat("mean", g(xbar), "\n")
  cat("sd", g(sqrt(sum((d$value - xbar)^2) / (nrow(d) - 1))), "\n")
  cat("var", g(sum((d$value - xbar)^2) / (nrow(d) - 1)), "\n")
  for (i in seq_along(labels))
    cat("component", labels[i], g(cells[i, 1]), g(100 * cells[i, 1] / sqrt(vtot)), g(cells[i, 2]), g(100 * cells[i, 2] / vtot), "\n")
  cat("end\n")
}
