# Reference values of the distribution calculator's picture captions where they are small: the
# value marked on the plot (for the inverse tasks the quantile, from R) and the curve's value
# there (the tail the task answers), for distr_test.cpp.
# Run once with R (4.2.2): Rscript make_distr_captions_oracle.R > distr_captions_oracle.txt
# Lines: task item, degrees of freedom 1 and 2, the value, the curve's value at it.
g <- function(v) formatC(v, digits = 17, format = "g")
out <- function(item, df1, df2, x, p) cat(item, df1, df2, g(x), g(p), "\n")
out(0, 0, 0, -6, pnorm(-6))
out(2, 2, 0, 9, pt(9, 2, lower.tail = FALSE))
out(4, 10, 0, 150, pchisq(150, 10, lower.tail = FALSE))
out(5, 1, 0, qchisq(0.99999, 1, lower.tail = FALSE), 0.99999)
out(7, 1, 1, qf(0.99999, 1, 1, lower.tail = FALSE), 0.99999)
out(7, 3, 20, qf(1e-5, 3, 20, lower.tail = FALSE), 1e-5)
