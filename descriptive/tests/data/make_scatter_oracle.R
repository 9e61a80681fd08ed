# Reference values of the scatter tests (scatter_oracle.txt) for the Norris data (NIST StRD
# Norris.dat, data lines 61-96: y x), made once with R 4.2.2 (stats):
#   Rscript make_scatter_oracle.R > scatter_oracle.txt
# Lines: a key and numbers.
d <- read.table("Norris.dat", skip = 60, col.names = c("y", "x"))
m <- lm(y ~ x, data = d)
out <- function(key, ...) cat(key, sprintf("%.17g", c(...)), "\n")
s <- summary(m)
out("coef", coef(m)[1], coef(m)[2], s$coefficients[1, 2], s$coefficients[2, 2], s$sigma)
ci <- confint(m, level = 0.95)
out("confint", ci[1, 1], ci[1, 2], ci[2, 1], ci[2, 2])
# t of H0: beta = 0 and of H0: beta1 = 1, beta0 = -0.5.
out("t", s$coefficients[1, 3], s$coefficients[2, 3], (coef(m)[2] - 1) / s$coefficients[2, 2],
    (coef(m)[1] + 0.5) / s$coefficients[1, 2])
ct <- cor.test(d$x, d$y, conf.level = 0.95)
out("cor", ct$estimate, ct$conf.int[1], ct$conf.int[2], ct$statistic)
out("qt", qt(0.975, nrow(d) - 2))
# Confidence and prediction (one future observation) bands at the 16 points where the chart
# draws them: min(x) + k (max(x) - min(x)) / 15, k = 0..15.
xs <- min(d$x) + (0:15) * (max(d$x) - min(d$x)) / 15
pc <- predict(m, data.frame(x = xs), interval = "confidence", level = 0.95)
pp <- predict(m, data.frame(x = xs), interval = "prediction", level = 0.95)
for (k in 1:16) out("band", xs[k], pc[k, "fit"], pc[k, "upr"] - pc[k, "fit"], pp[k, "upr"] - pp[k, "fit"])
