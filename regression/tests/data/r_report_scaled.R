# The figures of the regression report's coefficient and observation tables for the data of
# report_p_lt_n.txt (y on x1 and x2, eight rows) with y scaled by 10^6, shifted by 10^6, and
# divided by 100 then shifted by 10^6: coefficients, SE, t, p, VIF (1 / (1 - r^2) of x1 and x2),
# and per row y, the prediction, the residual, the PRESS residual e / (1 - h), the SE of the
# prediction sqrt(s^2 h) and the standardised residual (rstandard).
# Rscript r_report_scaled.R > r_report_scaled.txt
x1 <- c(1, 2, 3, 4, 5, 6, 7, 20)
x2 <- c(2, 1, 4, 3, 6, 5, 8, 7)
y0 <- c("3.1", "3.9", "6.2", "6.8", "9.1", "14.5", "11.0", "25.0")
cases <- list(
  times1e6 = sprintf("%.0f", as.numeric(y0) * 1e6),
  plus1e6 = sprintf("%.1f", 1e6 + as.numeric(y0)),
  hundredthsplus1e6 = sprintf("1000000.%03d", round(as.numeric(y0) * 10))
)
for (name in names(cases)) {
  yt <- cases[[name]]
  y <- as.numeric(yt)
  fit <- lm(y ~ x1 + x2)
  s <- summary(fit)$coefficients
  h <- hatvalues(fit)
  sigma <- summary(fit)$sigma
  vif <- 1 / (1 - cor(x1, x2)^2)
  cat("case", name, "\n")
  cat("y", yt, "\n")
  for (j in 1:3) cat("coef", sprintf("%.17g", c(s[j, 1], s[j, 2], s[j, 3], s[j, 4], if (j > 1) vif else NA)), "\n")
  for (i in seq_along(y))
    cat("obs", sprintf("%.17g", c(y[i], fitted(fit)[i], resid(fit)[i], resid(fit)[i] / (1 - h[i]),
                                  sqrt(sigma^2 * h[i]), rstandard(fit)[i])), "\n")
}
